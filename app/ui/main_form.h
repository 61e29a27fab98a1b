// The main window: collects the source, the stamp picture and its size,
// position, margins, pages, compression and link, starts the worker and
// shows its log.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "app/ui/spin_edit.h"
#include "app/ui/ui_services.h"
#include "app/ui/units.h"
#include "app/worker/posix_services.h"
#include "app/worker/vantrel_main_form.h"
#include "app/worker/work_option.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TAdvButton;
class TProgressCyl;
class TWinXP;

namespace vantrel {

class TMForm : public QWidget, public TVantrelMainForm {
  Q_OBJECT

 public:
  TMForm();
  ~TMForm() override;

  // Handlers, as the window's controls call them.
  void FormCreate();
  void RadioButton1Click();
  void Edit1Change();
  void AdvButton1Click();
  void AdvButton2Click();
  void AdvButton3Click();
  void AdvButton4Click();
  void AdvButton5Click();
  void AdvButton6Click();
  void AdvButton7Click();
  void AdvSpinEdit1Change();
  void AdvSpinEdit4Change();
  void AdvSpinEdit5Change();
  void ComboBox1Change();
  void ComboBox2Change();
  void RadioButton3Click();
  void SpeedButtonClick(int cell);
  void SBHClick();
  void SBVClick();
  void SetHorzForward(bool value);
  void SetVertForward(bool value);
  void ThreadMessage(const std::string& line);
  void ThreadFileChange(const std::string& name);
  void ThreadFinished();

  // "Load" with the file already chosen (the dialog's part is skipped).
  void LoadPicture(const QString& path);

  // The dialogs' answers; tests set these instead of showing the dialogs.
  std::function<QString()> ChooseFile, ChooseFolder, ChoosePicture;

  bool HorzForward = true;
  bool VertForward = true;
  bool ImageLoaded = false;
  MeasureUnit MarginUnits = kInches;
  MeasureUnit SizeUnits = kInches;
  bool Updating = false;
  int ImageWidth = 0;
  int ImageHeight = 0;

  QWidget* StatusBar;
  QLabel* StatusPanel0;
  TProgressCyl* PC;
  TAdvButton *AdvButton1, *AdvButton2, *AdvButton3, *AdvButton4, *AdvButton5, *AdvButton6,
      *AdvButton7;
  QTabWidget* PageControl1;
  QWidget *TabSheet1, *TabSheet2;
  QListWidget* ListBox1;
  QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4, *RadioButton5,
      *RadioButton6, *RadioButton7;
  QLineEdit *Edit1, *Edit2, *Edit4, *Edit5;
  QCheckBox *CheckBox1, *CheckBox2, *CheckBox10, *CheckBox11;
  QLabel* Image;
  TAdvSpinEdit *AdvSpinEdit1, *AdvSpinEdit2, *AdvSpinEdit3, *AdvSpinEdit4, *AdvSpinEdit5,
      *AdvSpinEdit6;
  QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox5;
  QToolButton* SpeedButtons[9];
  QToolButton *SBH, *SBV;
  TWinXP* WinXP1;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Copies the window's settings into a worker that is not yet started.
  virtual void PrepareRun(TProcessPDFThread& worker);

 private:
  void BuildSettings();
  // While a worker is registered: handle events (its hand-offs among them)
  // and sleep 5 ms between rounds.
  void WaitForWorker();

  QImage picture_;
  QtSynchronizer synchronizer_{this};
  QtPasswordPrompter prompter_{this};
  LocalClock clock_;
  PosixDirectoryLister lister_;
  bool waiting_ = false;
};

// Program start: the application's name, the font substitutes, the window.
int RunVantrelStamp(int argc, char** argv);

}  // namespace vantrel
