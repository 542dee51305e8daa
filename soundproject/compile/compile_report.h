// The compile report beside a new image, and the reading of the checker's log that confirms the
// image's check sum for it and for the Writer page.
#pragma once

#include <functional>
#include <optional>
#include <string>

enum ReportResult : int {
    ReportOk = 0,
    ReportOpenError = -1,   // the report cannot be created
    ReportTableError = -2,  // the table of the compile cannot be opened
    ReportNoCheckSum = -3,  // the checker did not confirm a check sum
    ReportWriteError = -4,  // a line could not be written, flushed or closed
};

// A check-sum query's answer: on success the four hexadecimal characters that the checker
// printed, otherwise the message to show.
struct CheckSumAnswer {
    bool ok = false;
    std::string text;
};

// The four characters twelve after the first "Check Sum:" of the checker's log (the digits of
// "Check Sum: [%04X] Verify OK."); nothing when the log holds no such line.
std::optional<std::string> CheckSumOfLog(const std::string& log);

// The report's path: the image's path with a trailing "." and 3 characters of its file name
// replaced by ".log", otherwise with ".log" appended; never the image's own path.
std::string ReportFileName(const std::string& imagePath);

// Writes the report: the title lines, the device and image, the check sum that queryCheckSum
// gets confirmed, then the table copied byte for byte (CR LF ends).
int WriteCompileReport(const std::string& reportPath, const std::string& tablePath,
                       const std::string& deviceText, const std::string& imagePath,
                       const std::function<CheckSumAnswer()>& queryCheckSum);
