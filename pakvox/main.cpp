// pakvox SCRIPT OUTPUT: compiles a voice script into ".pvx" voice data.
#include <cstdio>

#include "pakvox/compiler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: %s voice-script(*.txt) output(*.pvx)\n",
                     argc > 0 ? argv[0] : "pakvox");
        return pakvox::CompileUsage;
    }
    pakvox::CompileResult result = pakvox::CompileScriptFile(argv[1], argv[2]);
    if (!result.message.empty()) std::fprintf(stderr, "%s\n", result.message.c_str());
    return result.status;
}
