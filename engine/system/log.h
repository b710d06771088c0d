// The engine log: "Log.txt" in the start directory, each line prefixed by the milliseconds since the
// file was made and one tab per indent level, CR LF line ends, mirrored to the debugger output.
#pragma once
#include <cstdint>

int LogAppend(const char* text);                 // always -1, so failure paths can return it
int LogPrintf(const char* format, ...)           // formats into 1,024 bytes, adds "\n"; returns -1
    __attribute__((format(printf, 1, 2)));
int LogIndentIn();
int LogIndentOut();
int LogFileCreate();                             // start-up step: recreates the empty log file

// Log state, kept in the system state block.
struct LogState {
    char directory[260];    // current directory at start-up; empty before start-up
    char fileName[256];     // "Log.txt"
    int32_t logOff;         // SetLogEnabled(0)
    int32_t indent;
    int32_t midLine;
    uint32_t startTime;     // millisecond clock at log-file creation
};
LogState* GetLogState();
