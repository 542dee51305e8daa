// A disabled control takes no input.
#pragma once

#include <QEvent>
#include <QObject>

namespace vcl {

// The user's input that a disabled control does not take: mouse buttons, double clicks, moves,
// the wheel, the context menu and keys.
bool IsUserInput(QEvent::Type type);

// Qt keeps a disabled widget's own event handler from its input, but not the event filters
// before it: a grid hears its cells' mouse through one. Installed on the application, this keeps
// every disabled control from its input, and passes the input on to the control's parent, as Qt
// does with what a disabled widget leaves.
class DisabledControlGuard : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* receiver, QEvent* e) override;
};

}  // namespace vcl
