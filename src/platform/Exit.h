#pragma once

// Ends the program with a status, after the backend has finished its own work
// (window closed, capture files written).
[[noreturn]] void ExitProgram(int status);
