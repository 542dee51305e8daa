/*
 * Holds the two constant records that set the writer tools apart; WriterDriver keeps a reference
 * to the one it is given, so the record must outlive the driver.
 */
#include "writer/tool/tool_series.h"

namespace qelo::writer {

const WriterSeries Writer3kSeries = {
    "qel3kwriter",
    "* USB Writer for KOVRA QEL 3K Series (V01.8)               2010/03/10 *",
    "  *  Usage: Qelo3kWriter.exe Func [input-file(for program & verify)]*",
    "  *         Func:   Empty/Blank/Test/Program/Slave/Verify/Check/Freq*",
    Tables3K,
    true,
};

// With series3k false, the driver's word search skips Freq and reports it as unknown.
const WriterSeries WriterClassicSeries = {
    "qelwriter",
    "* USB Writer for KOVRA QEL Series (V01.8)                  2010/03/10 *",
    "  *  Usage: QeloWriter.exe Func [input-file(for program & verify)]  *",
    "  *         Func:   Empty/Blank/Test/Program/Slave/Verify/Check     *",
    TablesClassic,
    false,
};

}  // namespace qelo::writer
