/*
 * Reads the check sum from the checker's log, derives the report's path from the image's, and
 * writes the report. The writer opens both files first and asks for the check sum in mid-report,
 * so the table is copied only after a confirmed answer. A failure on the way leaves the report as
 * far as it was written.
 */
#include "soundproject/compile/compile_report.h"

#include <fcntl.h>

#include <cstdio>
#include <memory>

#include "platform/regular_file.h"
#include "soundproject/compile/text_file.h"

namespace {

constexpr char kCheckSumTag[] = "Check Sum:";
// "Check Sum: [" comes before the digits.
constexpr size_t kDigitsAfterTag = 12;
constexpr size_t kDigits = 4;

const std::string kTitleRule(80, '=');
const std::string kTitle =
    "=                KOVRA Inc Qelo DAT Setup File Ver: 2.0.0                      =";

}  // namespace

std::optional<std::string> CheckSumOfLog(const std::string& log) {
    const size_t at = log.find(kCheckSumTag);
    // Requires all four digits to be present, since substr would quietly return fewer: "Check Sum:
    // [12" gives nothing.
    if (at == std::string::npos || log.size() < at + kDigitsAfterTag + kDigits) return {};
    return log.substr(at + kDigitsAfterTag, kDigits);
}

std::string ReportFileName(const std::string& imagePath) {
    const size_t nameStart = imagePath.find_last_of('/') + 1;  // 0 when there is no folder
    const size_t n = imagePath.size();
    // The dot must lie within the file name. Without the first test "/a.b/c" would be cut in its
    // folder to "/a.log", and a path under 4 characters would index out of range.
    if (n >= nameStart + 4 && imagePath[n - 4] == '.') {
        std::string report = imagePath.substr(0, n - 4) + ".log";
        // An image named "x.log" would get its own path here, so it falls through to "x.log.log".
        if (report != imagePath) return report;
    }
    return imagePath + ".log";
}

int WriteCompileReport(const std::string& reportPath, const std::string& tablePath,
                       const std::string& deviceText, const std::string& imagePath,
                       const std::function<CheckSumAnswer()>& queryCheckSum) {
    TextFile report;
    if (!report.Create(reportPath)) return ReportOpenError;
    qelo::platform::RegularFile table = qelo::platform::RegularFile::Open(tablePath, O_RDONLY);
    // Opened before the first line is written, so a missing table leaves an empty report and the
    // checker is not asked.
    if (!table.ok()) return ReportTableError;

    report.Line(kTitleRule);
    report.Line(kTitle);
    report.Line(kTitleRule);
    report.Line("Device      : " + deviceText);
    report.Line("Output File : " + imagePath);
    report.Write("Check Sum   : ");
    const CheckSumAnswer sum = queryCheckSum();
    if (!sum.ok) return ReportNoCheckSum;
    report.Line(sum.text);
    std::string text;
    if (!table.ReadAll(text)) return ReportWriteError;
    report.Write(text);
    // The results of the single writes are not tested above; Close answers for them.
    return report.Close() ? ReportOk : ReportWriteError;
}
