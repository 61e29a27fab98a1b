// The modal About box: the program's name and version, two pictures, and a
// web and a mail link handed to the desktop.
#pragma once

#include <QDialog>

class QLabel;
class TAdvButton;

// The addresses the box links to: neutral placeholders.
inline constexpr const char* kAboutWebAddress = "https://vantrel.example.org/stamp";
inline constexpr const char* kAboutMailAddress = "stamp@vantrel.example.org";

class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  // Owned by `owner`; frees itself once closed.
  explicit TAboutForm(QWidget* owner);

  QLabel* Label2 = nullptr;  // the web address
  QLabel* Label5 = nullptr;  // the mail address
  TAdvButton* Button1 = nullptr;

  // Open the address through the desktop's default browser or mail program,
  // never through a shell command; the outcome is not looked at.
  void Label2Click();
  void Label5Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
