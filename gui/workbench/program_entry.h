// The workbench's entry: the single-instance guard, the application and its main window.
#pragma once

// The name of the guard that keeps a second workbench from starting.
inline constexpr char kInstanceMutexName[] = "Qelo20W Sound Compiler";

// Runs the workbench until its main window closes; a second instance only shows its warning.
// Needs the QApplication of the program. Returns the process exit code, 0.
int WinMain();
