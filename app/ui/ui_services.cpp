/*
 * Gives the worker's hand-offs a Qt form. Synchronize runs a step on the receiver's thread and
 * returns only once it has run. The password prompt writes back only an accepted answer.
 */
#include "app/ui/ui_services.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QThread>

namespace vantrel {

void QtSynchronizer::Synchronize(const std::function<void()>& step) {
  // A blocking queued call made from the receiver's own thread would wait on itself, so the step
  // runs directly here.
  if (QThread::currentThread() == receiver_->thread()) {
    step();
    return;
  }
  QMetaObject::invokeMethod(receiver_, step, Qt::BlockingQueuedConnection);
}

bool QtPasswordPrompter::PromptPassword(const std::string& caption, const std::string& text,
                                        std::string& value) {
  bool accepted = false;
  QString typed = QInputDialog::getText(parent_, QString::fromStdString(caption),
                                        QString::fromStdString(text), QLineEdit::Password,
                                        QString::fromStdString(value), &accepted);
  // On cancel, value keeps what the caller passed in.
  if (accepted) value = typed.toStdString();
  // Overwrite Qt's copy of the secret before its memory goes back.
  typed.fill(QChar(0));
  return accepted;
}

}  // namespace vantrel
