// What tells the two writer tools apart: their texts, their chip tables and the steps only the
// 3K tool takes. Everything else is the one driver.
#pragma once

#include "writer/tool/chip_tables.h"

namespace qelo::writer {

struct WriterSeries {
    const char* toolName;  // the program's name, for the lines on standard error
    const char* bannerLine;
    const char* usageName;  // usage box line 2
    const char* usageFuncs;  // usage box line 3
    const ChipTables& tables;
    // The function word Freq, the image's frequency option, the oscillator trim after Program
    // and Slave, and the read-protect probe of Verify and Check.
    bool series3k;
};

extern const WriterSeries Writer3kSeries;
extern const WriterSeries WriterClassicSeries;

}  // namespace qelo::writer
