/*
 * Execute sends the dialog's settings to the desktop in use as one request; an empty list counts
 * as a cancel, so Files.front() exists.
 */
#include "gui/vcl/dialogs.h"

#include "gui/vcl/desktop.h"

namespace vcl {

bool TOpenDialog::Execute() {
    FileDialogRequest r;
    r.save = save_;
    r.title = Title;
    r.filter = Filter;
    r.defaultExt = DefaultExt;
    r.fileName = FileName;
    r.initialDir = InitialDir;
    r.multiSelect = AllowMultiSelect;
    auto chosen = TheDesktop().ChooseFiles(r);
    if (!chosen || chosen->empty()) return false;
    Files = *chosen;
    FileName = Files.front();
    return true;
}

}  // namespace vcl
