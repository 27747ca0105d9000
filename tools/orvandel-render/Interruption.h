#pragma once

// Ctrl-C (SIGINT) and SIGTERM do not kill the program outright: they raise a
// flag that the render loop checks between blocks, so the failure unwinds
// normally and no temporary file is left behind.
void watchForInterruption();
bool interruptionRequested() noexcept;
