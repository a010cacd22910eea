#pragma once
// The QCC writer's part of the writers target (QccWriterFuzz.cpp has the input layout).

#include "fuzz/support/FuzzInput.h"

/// Writes a container as the input says and checks that a successful close leaves a file
/// that reads back with every block written. Returns 0 (a failed check aborts).
int FuzzQccWriter(KorFuzz::FuzzInput& in);
