/*
 * Builds the fixed-size About dialog in code. Its two pictures are painted at run time as vertical
 * gradients, and the two addresses are plain labels styled to look like links. The dialog watches
 * those two labels through its own event filter, which turns a left-button release on either one
 * into a call that hands the address to the desktop. Apart from the links, only the Ok button
 * reacts to input, closing the box with the accepted result.
 */
#include "app/ui/about_form.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "controls/adv_button/adv_button.h"

namespace {

const QColor kFormColor(212, 208, 199);

// The label is moved before adjustSize, so the given point stays its top-left corner while it
// takes the size of its text in the parent's font.
QLabel* NewLabel(QWidget* parent, const QString& text, QPoint at) {
  auto* label = new QLabel(text, parent);
  label->move(at);
  label->adjustSize();
  return label;
}

QLabel* NewLink(QWidget* parent, const QString& text, QPoint at) {
  // The underlined font can change the text's extent, so the label is sized a second time after
  // the font is set.
  QLabel* link = NewLabel(parent, text, at);
  QFont font = link->font();
  font.setUnderline(true);
  link->setFont(font);
  QPalette palette = link->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  link->setPalette(palette);
  link->setCursor(Qt::PointingHandCursor);
  link->adjustSize();
  return link;
}

// The two pictures are the implementer's: a quiet gradient with the name.
QPixmap Picture(QSize size, const QColor& top, const QColor& bottom, const QString& caption) {
  QPixmap picture(size);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, 0, size.height());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  painter.fillRect(picture.rect(), gradient);
  painter.setPen(Qt::white);
  QFont font(QStringLiteral("Arial"));
  // The caption is a sixth of the picture's height: the 150-pixel square gets 25-pixel text. An
  // empty caption leaves a bare gradient.
  font.setPixelSize(size.height() / 6);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(picture.rect(), Qt::AlignCenter, caption);
  return picture;
}

}  // namespace

TAboutForm::TAboutForm(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("About..."));
  // AdvButton6Click opens the box with exec, so it is deleted as soon as it closes; nothing may
  // keep a pointer to it afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(531, 278);
  QPalette colors = palette();
  colors.setColor(QPalette::Window, kFormColor);
  setPalette(colors);
  setAutoFillBackground(true);
  QFont sans(QStringLiteral("MS Sans Serif"));
  sans.setPixelSize(11);
  setFont(sans);

  auto* panel2 = new QFrame(this);
  panel2->setGeometry(0, 0, 531, 231);

  auto* image2 = new QLabel(panel2);
  image2->setGeometry(180, 8, 329, 205);
  image2->setPixmap(Picture(image2->size(), QColor(250, 248, 242), QColor(196, 202, 214), QString()));

  QLabel* label8 = NewLabel(panel2, QStringLiteral("Vantrel Stamp"), QPoint(196, 14));
  QFont title(QStringLiteral("Arial"));
  title.setPixelSize(16);
  title.setBold(true);
  label8->setFont(title);
  QPalette navy = label8->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  label8->setPalette(navy);
  // Sized again because the larger bold font no longer fits the size NewLabel gave the label.
  label8->adjustSize();

  QLabel* label9 = NewLabel(panel2, QStringLiteral("v 2.0"), QPoint(468, 15));
  QFont version(QStringLiteral("Arial"));
  version.setPixelSize(15);
  version.setBold(true);
  version.setItalic(true);
  label9->setFont(version);
  label9->adjustSize();

  NewLabel(panel2, QStringLiteral("Stamps a picture onto the pages of PDF files."),
           QPoint(213, 83));
  NewLabel(panel2, QStringLiteral("Web:"), QPoint(213, 160));
  Label2 = NewLink(panel2, QString::fromLatin1(kAboutWebAddress), QPoint(260, 160));
  NewLabel(panel2, QStringLiteral("E-Mail:"), QPoint(213, 180));
  Label5 = NewLink(panel2, QString::fromLatin1(kAboutMailAddress), QPoint(260, 180));
  Label2->installEventFilter(this);
  Label5->installEventFilter(this);

  auto* panel1 = new QFrame(panel2);
  panel1->setGeometry(13, 11, 154, 154);
  panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* image1 = new QLabel(panel1);
  image1->setGeometry(2, 2, 150, 150);
  image1->setPixmap(Picture(image1->size(), QColor(230, 150, 40), QColor(170, 70, 20),
                            QStringLiteral("VS")));

  Button1 = new TAdvButton(this);
  Button1->SetCaption(QStringLiteral("Ok"));
  Button1->setGeometry(417, 240, 100, 25);
  Button1->SetModalResult(QDialog::Accepted);
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == Label2) Label2Click();
    if (watched == Label5) Label5Click();
  }
  // The event always continues to the base filter, so the labels still receive it after the click
  // is handled.
  return QDialog::eventFilter(watched, event);
}

void TAboutForm::Label2Click() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kAboutWebAddress))); }

void TAboutForm::Label5Click() {
  // The mail address gets the mailto scheme, so the desktop opens a mail program rather than a
  // browser.
  QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kAboutMailAddress)));
}
