// The worker's hand-offs in Qt: a step runs in the user-interface thread and
// the worker waits for it (a blocking queued call); the password prompt is a
// masked one-line input box.
#pragma once

#include <QObject>

#include "app/worker/worker_services.h"

namespace vantrel {

class QtSynchronizer : public Synchronizer {
 public:
  // `receiver` lives in the user-interface thread.
  explicit QtSynchronizer(QObject* receiver) : receiver_(receiver) {}
  void Synchronize(const std::function<void()>& step) override;

 private:
  QObject* receiver_;
};

class QtPasswordPrompter : public PasswordPrompter {
 public:
  explicit QtPasswordPrompter(QWidget* parent) : parent_(parent) {}
  bool PromptPassword(const std::string& caption, const std::string& text,
                      std::string& value) override;

 private:
  QWidget* parent_;
};

}  // namespace vantrel
