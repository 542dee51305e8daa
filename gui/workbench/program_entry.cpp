/*
 * Takes the single-instance lock, then creates the application and runs it with Form1 as its form;
 * both paths return 0.
 */
#include "gui/workbench/program_entry.h"

#include "gui/vcl/application.h"
#include "gui/vcl/desktop.h"
#include "gui/workbench/main_form.h"
#include "platform/instance_lock.h"

int WinMain() {
    // Declared before the application, so the lock is released only after the application is
    // destroyed.
    const qelo::platform::InstanceLock mutex(kInstanceMutexName);
    if (!mutex.Acquired()) {
        vcl::MessageBox(nullptr, "Program has already started!", "Program Starts Failure!",
                        vcl::MB_OK | vcl::MB_ICONWARNING);
        return 0;
    }
    vcl::TApplication application;
    application.Dispatch([&] {
        application.CreateForm(Form1);
        application.Run();
    });
    return 0;
}
