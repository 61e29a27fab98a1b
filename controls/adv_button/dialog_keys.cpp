/*
 * An application-wide event filter that lets a TAdvButton answer Enter and Escape on its own form,
 * and consumes the key when one does.
 */
#include "controls/adv_button/dialog_keys.h"

#include <QApplication>
#include <QKeyEvent>

#include "controls/adv_button/adv_button.h"

namespace {

class DialogKeyRouter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter && key.key() != Qt::Key_Escape) {
      return false;
    }
    // The first button in findChildren order that wants the key and CanFocus is clicked. If none
    // does, the key goes on to its receiver.
    const auto buttons = widget->window()->findChildren<TAdvButton*>();
    for (TAdvButton* button : buttons) {
      if (button->WantsDialogKey(key) && button->CanFocus()) {
        button->DoClick();
        return true;
      }
    }
    return false;
  }
};

}  // namespace

void InstallDialogKeyRouter() {
  static DialogKeyRouter* router = nullptr;
  // Without an application the router stays null, so a later call can still install it. The router
  // is parented to qApp.
  if (router || !qApp) return;
  router = new DialogKeyRouter(qApp);
  qApp->installEventFilter(router);
}
