/*
 * Checks the about box: its title, size and button caption, that exec shows it modally, that
 * clicking the two labels passes the web and mail addresses to the desktop services, and that
 * after its button accepts it the box deletes itself.
 */
#include "app/ui/about_form.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include "controls/adv_button/adv_button.h"
#include "qt_test_support.h"

namespace {

// Takes the addresses the box hands to the desktop instead of opening them.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // Every address received, in order of arrival.
  QList<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls << url; }
};

TEST(TAboutForm, OpensModallyHandsLinksToTheDesktopAndFreesItself) {
  UrlCatcher catcher;
  for (const char* scheme : {"https", "mailto"}) {
    // Qt calls Open by its name here, so it must stay a slot; clicks then record an address
    // instead of starting a browser or mail program.
    QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
  }
  auto owner = NewActiveForm();
  QPointer<TAboutForm> about = new TAboutForm(owner.get());
  EXPECT_EQ(about->windowTitle(), "About...");
  EXPECT_EQ(about->size(), QSize(531, 278));
  EXPECT_EQ(about->Button1->Caption(), "Ok");
  bool wasModal = false;
  // Never hang the suite: a box still open after 10 s is closed, unaccepted.
  QTimer::singleShot(10000, about, [&] { about->reject(); });
  // With zero delay this runs once exec has started its event loop, so the box is already the
  // active modal widget when checked and clicked.
  QTimer::singleShot(0, about, [&] {
    wasModal = QApplication::activeModalWidget() == about;
    ActivateForm(about);
    QTest::mouseClick(about->Label2, Qt::LeftButton);
    QTest::mouseClick(about->Label5, Qt::LeftButton);
    QTest::mouseClick(about->Button1, Qt::LeftButton, {}, QPoint(50, 12));
  });
  EXPECT_EQ(about->exec(), QDialog::Accepted);
  EXPECT_TRUE(wasModal);
  ASSERT_EQ(catcher.urls.size(), 2);
  EXPECT_EQ(catcher.urls[0], QUrl(kAboutWebAddress));
  EXPECT_EQ(catcher.urls[1], QUrl(QString("mailto:") + kAboutMailAddress));
  // Runs pending deferred deletions, so a box that scheduled its own deletion is gone and the
  // QPointer reads null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(about.isNull());
  // Removes the handlers so later tests never reach this catcher once it is destroyed.
  for (const char* scheme : {"https", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace

#include "about_form_test.moc"
