// Test helpers for the compile's text files: lines written with visible marks, and the worked
// project.
#pragma once

#include <string>
#include <vector>

#include "soundproject/compile/compile_project.h"

// A line as the worked examples show it: a middle dot for each blank, an arrow for each TAB.
std::string Plain(const std::string& visible);
// The lines joined with CR LF after each, marks made plain.
std::string CrLfLines(const std::vector<std::string>& visibleLines);
// A file's lines without their CR LF; a last line without a line end is kept as it is.
std::vector<std::string> LinesOf(const std::string& text);

SoundEntry Wave(const std::string& id, const std::string& type, const std::string& rate,
                const std::string& path);
SoundEntry Mute(const std::string& id, const std::string& fileName);
GroupRow Group(const std::string& items, const std::string& edge = "Level",
               const std::string& hold = "UnHoldable",
               const std::string& retrigger = "Non-Retrigger");

// The Y1 project of the worked examples: a PCM wave, a 250 ms mute, an ADPCM wave, a blank row;
// group 1 holds the PCM wave and the mute, group 2 is empty, group 3 holds the ADPCM wave.
CompileProject WorkedProject();
