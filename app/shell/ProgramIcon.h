#pragma once
// The program's icon (window and about dialog): a small histogram of green bars on black,
// painted once at the sizes asked for. UI thread, after the QApplication exists.

#include <QIcon>

QIcon ProgramIcon();
