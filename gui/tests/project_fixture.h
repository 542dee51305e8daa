// A workbench with a small catalogue and wave files of its own, and the user's gestures on the
// project editor: choosing files, typing a mute, double and right clicks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/tests/fixture.h"
#include "gui/vcl/grids.h"
#include "gui/vcl/menus.h"
#include "imagetools/builder/wave_file.h"

class ProjectEditorTest : public WorkbenchTest {
  protected:
    void SetUp() override;

    // Writes an 8-bit mono wave (or another layout) of dataSize bytes below the installation
    // folder's "waves/" and returns its path.
    std::string MakeWave(const std::string& name, std::uint32_t dataSize,
                         qelo::support::WaveLayout layout = {});
    // Chooses the paths in the add dialog ("Add" > "Wave").
    void AddFiles(const std::vector<std::string>& paths);
    // "Add" > "Mute", then the time typed and OK.
    void AddMute(const std::string& time);
    // Double clicks a sound to add it to a group.
    void AddToGroup(int soundRow, int groupRow);
    // The cells of a row of a grid, columns 0 to 6 (or as many as it has).
    std::vector<std::string> Row(vcl::TStringGrid* grid, int row) const;
    // A right click in the middle of a row's first cell; returns whether the menu opened.
    bool RightClick(vcl::TStringGrid* grid, int row, vcl::TPopupMenu* menu);
    void DoubleClick(vcl::TStringGrid* grid, int row);
    // Enter pressed and released in the mute editor's edit (either half may be left out).
    void KeyEnter(bool press, bool release);
    std::string Items(int group) const;
};
