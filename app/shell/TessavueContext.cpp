#include "shell/TessavueContext.h"

TessavueContext::TessavueContext(UiServices& uiServices)
    : ui(uiServices), log(&uiServices), plotOpenGl(&uiServices) {}
