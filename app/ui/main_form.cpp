/*
 * The main window of the stamping program, built in code with fixed pixel positions. The Settings
 * tab collects the source, picture, size, pages, compression and position, and the handlers keep
 * these fields consistent: proportional sizes, unit conversions, a page range whose end cannot
 * precede its start, and direction arrows that follow the chosen cell. Start copies all of this
 * into a TProcessPDFThread in PrepareRun, with StampDocument as the per-document step and the
 * window's callbacks for messages, file changes and the end of the run. Thread is the state all of
 * this turns on: while it is set, Start stays disabled, and Exit or closing the window waits until
 * it is cleared.
 */
#include "app/ui/main_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>

#include "app/common/exception.h"
#include "app/pictures/picture_loader.h"
#include "app/pictures/picture_reader.h"
#include "app/stamp/stamp_document.h"
#include "app/ui/about_form.h"
#include "app/ui/glyphs.h"
#include "app/worker/process_pdf_thread.h"
#include "controls/adv_button/adv_button.h"
#include "controls/progress_cyl/progress_cyl.h"
#include "controls/win_xp/win_xp.h"

namespace vantrel {
namespace {

// The groups name the extensions the open dialog offers. Which reader decodes each format is
// decided by ReadStampPicture, not here.
const QString kPictureFilter = QStringLiteral(
    "All graphics (*.tif *.tiff *.fax *.g3n *.g3f *.jpg *.jpeg *.jpe *.pcx *.bmp *.dib *.rle "
    "*.ico *.cur *.png *.wmf *.tga *.targa *.vda *.icb *.vst *.pix *.pxm *.ppm *.pgm *.pbm "
    "*.jp2 *.j2k *.jpc);;"
    "TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F) (*.tif *.tiff *.fax *.g3n *.g3f);;"
    "JPEG Bitmap (JPG;JPEG;JPE) (*.jpg *.jpeg *.jpe);;"
    "PaintBrush (PCX) (*.pcx);;"
    "Windows Bitmap (BMP;DIB;RLE) (*.bmp *.dib *.rle);;"
    "Windows Icon (ICO) (*.ico);;"
    "Windows Cursor (CUR) (*.cur);;"
    "Portable Network Graphics (PNG) (*.png);;"
    "Windows Metafile (WMF) (*.wmf);;"
    "Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX) (*.tga *.targa *.vda *.icb *.vst *.pix);;"
    "Portable Pixmap, GreyMap, BitMap (PXM;PPM;PGM;PBM) (*.pxm *.ppm *.pgm *.pbm);;"
    "JPEG2000 (JP2) (*.jp2);;"
    "JPEG2000 Code Stream (J2K;JPC) (*.j2k *.jpc)");

// UnitAt casts a list index straight to MeasureUnit, so this order and that enumeration's order
// must agree.
const QStringList kUnits = {QStringLiteral("Inches"), QStringLiteral("cm"),
                            QStringLiteral("Points (1/72 inch)")};

template <typename T>
T* Place(T* widget, int left, int top, int width = -1, int height = -1) {
  // A negative width means "size to content": the widget is sized first and then only moved.
  // Otherwise the full geometry is set.
  if (width < 0) {
    widget->adjustSize();
    widget->move(left, top);
  } else {
    widget->setGeometry(left, top, width, height);
  }
  return widget;
}

QLabel* NewLabel(QWidget* parent, const char* caption, int left, int top) {
  return Place(new QLabel(QString::fromUtf8(caption), parent), left, top);
}

QGroupBox* NewGroup(QWidget* parent, const char* caption, int left, int top, int width,
                    int height) {
  return Place(new QGroupBox(QString::fromUtf8(caption), parent), left, top, width, height);
}

TAdvButton* NewButton(QWidget* parent, const char* caption, int left, int top,
                      const QImage& glyph) {
  auto* button = new TAdvButton(parent);
  button->SetCaption(QString::fromUtf8(caption));
  button->move(left, top);
  button->SetGlyph(glyph);
  return button;
}

// An active field in the window colour, an inactive one in the button face.
void Colour(QWidget* field, bool active) {
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base,
                   QApplication::palette().color(active ? QPalette::Base : QPalette::Button));
  field->setPalette(palette);
}

MeasureUnit UnitAt(const QComboBox* list) { return static_cast<MeasureUnit>(list->currentIndex()); }

}  // namespace

TMForm::TMForm() : QWidget(nullptr, Qt::Window) {
  // The fonts the window names, by metric-compatible fonts Linux has.
  for (const char* font : {"MS Sans Serif", "Tahoma", "Arial"}) {
    // The substitutions are registered before any font is set below, so every font the window
    // names resolves to one that exists.
    QFont::insertSubstitution(QString::fromLatin1(font), QStringLiteral("Liberation Sans"));
  }
  setWindowTitle(QStringLiteral("Vantrel Stamp"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // The size is fixed because every child is placed at absolute pixel positions.
  setFixedSize(613, 559);
  QFont sans(QStringLiteral("MS Sans Serif"));
  sans.setPixelSize(11);
  setFont(sans);
  WinXP1 = new TWinXP(this);

  StatusBar = Place(new QWidget(this), 0, 540, 613, 19);
  QFont statusFont(QStringLiteral("Tahoma"));
  statusFont.setPixelSize(11);
  statusFont.setBold(true);
  StatusBar->setFont(statusFont);
  StatusPanel0 = Place(new QLabel(StatusBar), 2, 2, 366, 15);
  StatusPanel0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Place(new QLabel(StatusBar), 372, 2, 0, 0);
  PC = new TProgressCyl(StatusBar);
  PC->setGeometry(373, 3, 239, 15);
  PC->SetProEffect(demoMetal);
  PC->SetPosition(100);

  AdvButton3 = NewButton(this, "Start", 285, 512, StartGlyph());
  AdvButton4 = NewButton(this, "Stop", 366, 512, StopGlyph());
  // Stop is enabled only while a run is in progress: AdvButton3Click turns it on and
  // ThreadFinished turns it off.
  AdvButton4->setEnabled(false);
  AdvButton5 = NewButton(this, "Exit", 447, 512, ExitGlyph());
  AdvButton6 = NewButton(this, "About", 529, 512, AboutGlyph());

  PageControl1 = Place(new QTabWidget(this), 9, 11, 594, 494);
  TabSheet1 = new QWidget;
  TabSheet2 = new QWidget;
  PageControl1->addTab(TabSheet1, QStringLiteral("Settings"));
  PageControl1->addTab(TabSheet2, QStringLiteral("Log"));
  ListBox1 = Place(new QListWidget(TabSheet2), 8, 8, 568, 447);
  // BuildSettings creates AdvButton1, AdvButton2 and AdvButton7, so it has to run before their
  // handlers are wired below.
  BuildSettings();

  AdvButton1->OnClick = [this](auto*) { AdvButton1Click(); };
  AdvButton2->OnClick = [this](auto*) { AdvButton2Click(); };
  AdvButton3->OnClick = [this](auto*) { AdvButton3Click(); };
  AdvButton4->OnClick = [this](auto*) { AdvButton4Click(); };
  AdvButton5->OnClick = [this](auto*) { AdvButton5Click(); };
  AdvButton6->OnClick = [this](auto*) { AdvButton6Click(); };
  AdvButton7->OnClick = [this](auto*) { AdvButton7Click(); };

  // The click handlers reach the dialogs only through these members. The file and folder dialogs
  // start from the current text of their field.
  ChooseFile = [this] {
    return QFileDialog::getOpenFileName(this, QString(), Edit1->text(),
                                        QStringLiteral("PDF documents (*.pdf)"));
  };
  ChooseFolder = [this] {
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Select source folder"),
                                             Edit2->text());
  };
  ChoosePicture = [this] { return QFileDialog::getOpenFileName(this, QString(), QString(), kPictureFilter); };

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the window on the primary screen's available area; with no screen, it stays where
    // the platform puts it.
    move(screen->availableGeometry().center() - rect().center());
  }
  // Runs last because FormCreate calls handlers that touch widgets from every part built above.
  FormCreate();
}

TMForm::~TMForm() = default;

void TMForm::BuildSettings() {
  QGroupBox* source = NewGroup(TabSheet1, "Source Files", 2, 5, 581, 149);
  RadioButton1 = Place(new QRadioButton(QStringLiteral("File:"), source), 12, 24);
  Edit1 = Place(new QLineEdit(source), 80, 21, 350, 21);
  AdvButton1 = NewButton(source, "Browse", 440, 19, BrowseGlyph());
  RadioButton2 = Place(new QRadioButton(QStringLiteral("Folder:"), source), 12, 54);
  Edit2 = Place(new QLineEdit(source), 80, 51, 350, 21);
  AdvButton2 = NewButton(source, "Browse", 440, 49, BrowseGlyph());
  CheckBox1 = Place(new QCheckBox(QStringLiteral("Process Subfolders"), source), 80, 78);
  NewLabel(source, "Default Password:", 12, 114);
  Edit5 = Place(new QLineEdit(source), 110, 111, 150, 21);
  // A password is never shown as typed.
  Edit5->setEchoMode(QLineEdit::Password);
  CheckBox10 = Place(new QCheckBox(QStringLiteral("Create Backup Files"), source), 300, 100);
  CheckBox11 = Place(new QCheckBox(QStringLiteral("Don't request passwords"), source), 300, 122);
  RadioButton1->setChecked(true);

  QGroupBox* options = NewGroup(TabSheet1, "Stamp Options", 2, 156, 581, 305);
  QGroupBox* image = NewGroup(options, "Image", 8, 16, 190, 252);
  Image = Place(new QLabel(image), 8, 18, 174, 196);
  Image->setAutoFillBackground(true);
  QPalette white = Image->palette();
  white.setColor(QPalette::Window, Qt::white);
  Image->setPalette(white);
  Image->setAlignment(Qt::AlignCenter);
  // The preview takes no input; a disabled label would grey the picture.
  Image->setAttribute(Qt::WA_TransparentForMouseEvents);
  AdvButton7 = NewButton(image, "Load", 58, 220, LoadGlyph());

  QGroupBox* size = NewGroup(options, "Target Size", 204, 16, 176, 122);
  NewLabel(size, "Width:", 10, 23);
  AdvSpinEdit1 = Place(new TAdvSpinEdit(size, 0, 100000, 0.1, 2), 60, 20, 104, 21);
  NewLabel(size, "Height:", 10, 49);
  AdvSpinEdit4 = Place(new TAdvSpinEdit(size, 0, 100000, 0.1, 2), 60, 46, 104, 21);
  NewLabel(size, "Units:", 10, 75);
  ComboBox2 = Place(new QComboBox(size), 60, 72, 104, 21);
  ComboBox2->addItems(kUnits);
  CheckBox2 = Place(new QCheckBox(QStringLiteral("Proportional"), size), 60, 98);
  // While this is checked, AdvSpinEdit1Change and AdvSpinEdit4Change keep the loaded picture's
  // aspect ratio.
  CheckBox2->setChecked(true);

  QGroupBox* pages = NewGroup(options, "Pages", 204, 142, 176, 72);
  RadioButton3 = Place(new QRadioButton(QStringLiteral("All"), pages), 10, 20);
  RadioButton4 = Place(new QRadioButton(QStringLiteral("First"), pages), 56, 20);
  RadioButton5 = Place(new QRadioButton(QStringLiteral("Pages "), pages), 110, 20);
  // The three page buttons share a parent group, so Qt makes them exclusive of each other without
  // a QButtonGroup.
  RadioButton3->setChecked(true);
  NewLabel(pages, "From", 10, 47);
  AdvSpinEdit5 = Place(new TAdvSpinEdit(pages, 1, 100000, 1, 0), 40, 44, 56, 21);
  NewLabel(pages, "To", 102, 47);
  AdvSpinEdit6 = Place(new TAdvSpinEdit(pages, 1, 100000, 1, 0), 118, 44, 50, 21);

  QGroupBox* compression = NewGroup(options, "Compression", 204, 218, 176, 50);
  ComboBox3 = Place(new QComboBox(compression), 10, 20, 156, 21);

  QGroupBox* position = NewGroup(options, "Position", 386, 16, 187, 252);
  NewLabel(position, "Position on page:", 8, 36);
  auto* shape = Place(new QFrame(position), 121, 18, 50, 50);
  shape->setFrameStyle(QFrame::Box | QFrame::Plain);
  auto* cells = new QButtonGroup(this);
  cells->setExclusive(true);
  // Nine cells in a 3 x 3 grid, 24 pixels apart. Each button's id is row * 3 + column, the
  // numbering PlaceStamp reads back from option.Position; cell 5 is row 1, column 2, the middle
  // right.
  for (int cell = 0; cell < 9; ++cell) {
    QToolButton* button =
        Place(new QToolButton(position), 116 + 24 * (cell % 3), 12 + 24 * (cell / 3), 12, 13);
    button->setCheckable(true);
    cells->addButton(button, cell);
    SpeedButtons[cell] = button;
    // The cell is captured by value, so each button reports its own number.
    connect(button, &QToolButton::clicked, this, [this, cell] { SpeedButtonClick(cell); });
  }
  SBH = Place(new QToolButton(position), 30, 89, 30, 30);
  SBV = Place(new QToolButton(position), 30, 144, 30, 30);
  for (QToolButton* direction : {SBH, SBV}) direction->setIconSize(QSize(16, 16));
  connect(SBH, &QToolButton::clicked, this, [this] { SBHClick(); });
  connect(SBV, &QToolButton::clicked, this, [this] { SBVClick(); });
  NewLabel(position, "Horizontal Margin:", 68, 84);
  AdvSpinEdit2 = Place(new TAdvSpinEdit(position, 0, 100, 0.1, 2), 68, 99, 80, 21);
  NewLabel(position, "Vertical Margin:", 68, 139);
  AdvSpinEdit3 = Place(new TAdvSpinEdit(position, 0, 100, 0.1, 2), 68, 154, 80, 21);
  NewLabel(position, "Units:", 8, 187);
  ComboBox1 = Place(new QComboBox(position), 76, 184, 103, 21);
  ComboBox1->addItems(kUnits);
  NewLabel(position, "Relative to:", 8, 213);
  ComboBox5 = Place(new QComboBox(position), 76, 210, 103, 21);
  ComboBox5->addItems({QStringLiteral("Border"), QStringLiteral("Bleed Box"),
                       QStringLiteral("Trim Box"), QStringLiteral("Art Box")});
  RadioButton6 = Place(new QRadioButton(QStringLiteral("Pring To Front"), options), 204, 276);
  RadioButton7 = Place(new QRadioButton(QStringLiteral("Send To Back"), options), 310, 276);
  RadioButton6->setChecked(true);
  NewLabel(options, "URL over image:", 8, 279);
  Edit4 = Place(new QLineEdit(options), 104, 276, 94, 21);
  // Each pair of radio buttons is a group of its own.
  auto* stacking = new QButtonGroup(this);
  stacking->addButton(RadioButton6);
  stacking->addButton(RadioButton7);

  connect(RadioButton1, &QRadioButton::toggled, this, [this] { RadioButton1Click(); });
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
  // Both fields feed the same check, because Edit1Change looks only at the field the source choice
  // makes current.
  connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
  for (QRadioButton* radio : {RadioButton3, RadioButton4, RadioButton5}) {
    // A toggle fires on both the old and the new button. RadioButton3Click only reads state, so
    // running it twice changes nothing.
    connect(radio, &QRadioButton::toggled, this, [this] { RadioButton3Click(); });
  }
  AdvSpinEdit1->OnChange = [this] { AdvSpinEdit1Change(); };
  AdvSpinEdit4->OnChange = [this] { AdvSpinEdit4Change(); };
  AdvSpinEdit5->OnChange = [this] { AdvSpinEdit5Change(); };
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
}

void TMForm::FormCreate() {
  ResetWorkerRef();
  MarginUnits = kInches;
  ImageLoaded = false;
  Updating = false;
  ImageWidth = ImageHeight = 0;
  // These handlers run once here so that enabled states and colours match the initial radio
  // buttons, since no toggle has fired yet.
  RadioButton1Click();
  RadioButton3Click();
  Edit1Change();
  // Cell 0 is checked and applied, so a position is always selected and both arrows start in a
  // defined direction.
  SpeedButtons[0]->setChecked(true);
  SpeedButtonClick(0);
  // Compression stays disabled until a picture is loaded, because its choices depend on the
  // picture's bit depth.
  ComboBox3->setEnabled(false);
}

void TMForm::RadioButton1Click() {
  const bool file = RadioButton1->isChecked();
  Edit1->setEnabled(file);
  AdvButton1->setEnabled(file);
  Edit2->setEnabled(!file);
  AdvButton2->setEnabled(!file);
  CheckBox1->setEnabled(!file);
  Colour(Edit1, file);
  Colour(Edit2, !file);
  Edit1Change();
}

void TMForm::Edit1Change() {
  const QLineEdit* field = RadioButton1->isChecked() ? Edit1 : Edit2;
  // Start needs no run in progress, a usable picture and a non-empty path in the active field. For
  // example, with Folder chosen, text typed only into File does not enable it.
  const bool enabled = Thread == nullptr && ImageLoaded && !field->text().isEmpty();
  AdvButton3->setEnabled(enabled);
  if (enabled) AdvButton3->SetDefault(true);
}

void TMForm::AdvButton1Click() {
  const QString file = ChooseFile();
  if (!file.isEmpty()) Edit1->setText(file);
}

void TMForm::AdvButton2Click() {
  const QString folder = ChooseFolder();
  if (!folder.isEmpty()) Edit2->setText(folder);
}

void TMForm::AdvButton7Click() {
  const QString path = ChoosePicture();
  if (!path.isEmpty()) LoadPicture(path);
}

void TMForm::LoadPicture(const QString& path) {
  // The factor is taken before reading, from the size unit and the screen's logical horizontal
  // resolution. It turns the picture's pixel size into the values shown in the size fields.
  const double factor = PixelToUnitFactor(SizeUnits, logicalDpiX());
  try {
    picture_ = ReadStampPicture(path.toStdString());
  } catch (const Exception& error) {
    // The picture stays as it was; the reason is shown where the window
    // shows the file in progress.
    StatusPanel0->setText(QString::fromStdString(error.what()));
    return;
  }
  StatusPanel0->clear();
  ImageWidth = picture_.width();
  ImageHeight = picture_.height();
  // A picture with no area cannot be stamped: Start is disabled again, and the size fields and
  // compression list keep their earlier content.
  if (ImageWidth == 0 || ImageHeight == 0) {
    ImageLoaded = false;
    Edit1Change();
    return;
  }
  Image->setPixmap(QPixmap::fromImage(picture_.scaled(Image->size(), Qt::KeepAspectRatio,
                                                      Qt::SmoothTransformation)));
  ImageLoaded = true;
  // Updating holds the proportional handlers off while both sizes are set from the picture, so
  // neither one recomputes the other from a half-updated pair.
  Updating = true;
  AdvSpinEdit1->SetValue(RoundToDigits(2, ImageWidth * factor));
  AdvSpinEdit4->SetValue(RoundToDigits(2, ImageHeight * factor));
  Updating = false;
  ComboBox3->clear();
  // The index chosen here is passed on as option.Compression, so these orders must stay aligned
  // with StampCompression's.
  if (picture_.depth() == 1) {
    ComboBox3->addItems({QStringLiteral("CCITT"), QStringLiteral("JBIG2"), QStringLiteral("Flate")});
  } else {
    ComboBox3->addItems({QStringLiteral("Jpeg"), QStringLiteral("Flate")});
  }
  ComboBox3->setCurrentIndex(0);
  ComboBox3->setEnabled(true);
  Edit1Change();
}

void TMForm::AdvSpinEdit1Change() {
  if (!ImageLoaded || !CheckBox2->isChecked() || Updating) return;
  Updating = true;
  // Example: a 300 x 150 picture and a width of 2.00 give a height of 2.00 * 150 / 300 = 1.00.
  // ImageWidth is not zero here, because ImageLoaded is set only for pictures with area.
  AdvSpinEdit4->SetValue(RoundToDigits(2, AdvSpinEdit1->Value() * ImageHeight / ImageWidth));
  Updating = false;
}

void TMForm::AdvSpinEdit4Change() {
  if (!ImageLoaded || !CheckBox2->isChecked() || Updating) return;
  Updating = true;
  AdvSpinEdit1->SetValue(RoundToDigits(2, AdvSpinEdit4->Value() * ImageWidth / ImageHeight));
  Updating = false;
}

void TMForm::AdvSpinEdit5Change() {
  // Keeps To no smaller than From: From 7 with To 5 raises To to 7, and To's minimum becomes 7 so
  // it cannot be set lower.
  if (AdvSpinEdit6->Value() < AdvSpinEdit5->Value()) AdvSpinEdit6->SetValue(AdvSpinEdit5->Value());
  AdvSpinEdit6->SetMinValue(AdvSpinEdit5->Value());
}

void TMForm::ComboBox1Change() {
  const MeasureUnit unit = UnitAt(ComboBox1);
  // MarginUnits holds the unit the values are currently in, since the list already shows the new
  // unit when this runs.
  if (unit == MarginUnits) return;
  AdvSpinEdit2->SetValue(ConvertMargin(MarginUnits, unit, AdvSpinEdit2->Value()));
  AdvSpinEdit3->SetValue(ConvertMargin(MarginUnits, unit, AdvSpinEdit3->Value()));
  MarginUnits = unit;
}

void TMForm::ComboBox2Change() {
  const MeasureUnit unit = UnitAt(ComboBox2);
  if (unit == SizeUnits) return;
  // Sizes are converted through points: the old unit's value goes to points first, then to the new
  // unit.
  const double width = SizeToPoints(SizeUnits, AdvSpinEdit1->Value());
  const double height = SizeToPoints(SizeUnits, AdvSpinEdit4->Value());
  AdvSpinEdit1->SetValue(SizeFromPoints(unit, width));
  AdvSpinEdit4->SetValue(SizeFromPoints(unit, height));
  SizeUnits = unit;
}

void TMForm::RadioButton3Click() {
  // From and To are editable only for the Pages choice.
  const bool range = RadioButton5->isChecked();
  for (TAdvSpinEdit* field : {AdvSpinEdit5, AdvSpinEdit6}) {
    field->setEnabled(range);
    Colour(field, range);
  }
}

void TMForm::SpeedButtonClick(int cell) {
  const CellDirections directions = PositionCellDirections(cell);
  // A non-negative direction from the cell fixes that arrow (1 means forward, any other value
  // back) and disables its button. A negative direction keeps the user's choice and enables the
  // button.
  if (directions.horizontal >= 0) SetHorzForward(directions.horizontal == 1);
  if (directions.vertical >= 0) SetVertForward(directions.vertical == 1);
  SBH->setEnabled(directions.horizontal < 0);
  SBV->setEnabled(directions.vertical < 0);
  // Both arrows are redrawn from the current state, including any the cell left alone.
  SetHorzForward(HorzForward);
  SetVertForward(VertForward);
}

void TMForm::SBHClick() { SetHorzForward(!HorzForward); }

void TMForm::SBVClick() { SetVertForward(!VertForward); }

void TMForm::SetHorzForward(bool value) {
  HorzForward = value;
  SBH->setIcon(DirectionIcon(value ? kArrowRight : kArrowLeft));
}

void TMForm::SetVertForward(bool value) {
  VertForward = value;
  SBV->setIcon(DirectionIcon(value ? kArrowDown : kArrowUp));
}

void TMForm::AdvButton3Click() {
  // The log tab is brought forward so the run's messages show at once.
  PageControl1->setCurrentWidget(TabSheet2);
  AdvButton3->setEnabled(false);
  AdvButton4->setEnabled(true);
  auto* worker = new TProcessPDFThread({&synchronizer_, &prompter_, &clock_, &lister_});
  // Thread is set before PrepareRun, so Edit1Change cannot re-enable Start while the worker is
  // being prepared.
  Thread = worker;
  try {
    PrepareRun(*worker);
    worker->Resume();
  } catch (const std::exception& error) {
    // The worker never ran, so it will not clear the reference itself:
    // without this "Start" would stay disabled for good.
    Thread = nullptr;
    delete worker;
    ThreadMessage(std::string("Error: ") + error.what());
    // Turns Stop off and re-evaluates Start now that the reference is cleared.
    ThreadFinished();
  }
}

void TMForm::PrepareRun(TProcessPDFThread& worker) {
  worker.SingleFile = RadioButton1->isChecked();
  worker.ProcessSubfolders = CheckBox1->isChecked();
  worker.SourceFile = Edit1->text().toStdString();
  worker.SourceFolder = Edit2->text().toStdString();
  worker.CreateBackup = CheckBox10->isChecked();
  worker.RequestPasswords = !CheckBox11->isChecked();
  worker.DefaultPassword = Edit5->text().toStdString();
  worker.OnProcess = StampDocument;
  worker.OnFinish = [this] { ThreadFinished(); };
  worker.OnFileChange = [this](const std::string& name) { ThreadFileChange(name); };
  worker.OnMessage = [this](const std::string& line) { ThreadMessage(line); };
  worker.Form = this;

  TWorkOption& option = worker.Option;
  option.URL = Edit4->text().toStdString();
  option.RelativeTo = ComboBox5->currentIndex();
  option.Compression = ComboBox3->currentIndex();
  // The picture loaded last, converted by BitmapFromImage, is the one every stamped page receives.
  option.Bitmap = BitmapFromImage(picture_);
  option.OffsetX = static_cast<float>(LengthToWorkerPoints(MarginUnits, AdvSpinEdit2->Value()));
  option.OffsetY = static_cast<float>(LengthToWorkerPoints(MarginUnits, AdvSpinEdit3->Value()));
  option.Width = static_cast<float>(LengthToWorkerPoints(SizeUnits, AdvSpinEdit1->Value()));
  option.Height = static_cast<float>(LengthToWorkerPoints(SizeUnits, AdvSpinEdit4->Value()));
  option.BringToFront = RadioButton6->isChecked();
  option.FromPage = static_cast<int>(AdvSpinEdit5->Value());
  option.ToPage = static_cast<int>(AdvSpinEdit6->Value());
  // 0 means all pages, 1 the first page and 2 the From-To range: the values PageSelected switches
  // on.
  option.PageSelection = RadioButton3->isChecked() ? 0 : RadioButton4->isChecked() ? 1 : 2;
  // A backward arrow makes the margin negative, so PlaceStamp moves the stamp left or up instead
  // of right or down.
  if (!HorzForward) option.OffsetX = -option.OffsetX;
  if (!VertForward) option.OffsetY = -option.OffsetY;
  // The cells form an exclusive group, so the first checked cell is the only one.
  for (int cell = 0; cell < 9; ++cell) {
    if (SpeedButtons[cell]->isChecked()) {
      option.Position = cell;
      break;
    }
  }
}

void TMForm::AdvButton4Click() {
  // This only asks the worker to stop. Thread stays set until the run ends, so Start remains
  // disabled in the meantime.
  if (Thread) Thread->Terminate();
}

void TMForm::WaitForWorker() {
  if (Thread) Thread->Terminate();
  // The loop ends only once something clears Thread. Processing events meanwhile keeps the window
  // drawn and lets queued calls reach this thread.
  while (Thread) {
    QApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(5);
  }
}

void TMForm::AdvButton5Click() {
  // waiting_ guards against re-entry, because processEvents in WaitForWorker can deliver another
  // Exit click or a close.
  if (waiting_) return;
  waiting_ = true;
  WaitForWorker();
  waiting_ = false;
  // Thread is null by now, so the closeEvent this triggers passes through WaitForWorker at once.
  close();
}

void TMForm::closeEvent(QCloseEvent* event) {
  // A close while the window already waits for the worker does nothing more.
  if (waiting_) {
    event->ignore();
    return;
  }
  waiting_ = true;
  WaitForWorker();
  waiting_ = false;
  event->accept();
}

void TMForm::AdvButton6Click() {
  auto* about = new TAboutForm(this);
  // exec blocks until the box closes; the box's delete-on-close attribute then frees it, so no
  // pointer to it is kept.
  about->exec();
}

void TMForm::ThreadMessage(const std::string& line) {
  ListBox1->addItem(QString::fromStdString(line));
  // Selecting the newest row scrolls the log down to it.
  ListBox1->setCurrentRow(ListBox1->count() - 1);
}

void TMForm::ThreadFileChange(const std::string& name) {
  StatusPanel0->setText(QString::fromStdString(name));
}

void TMForm::ThreadFinished() {
  AdvButton4->setEnabled(false);
  Edit1Change();
}

int RunVantrelStamp(int argc, char** argv) {
  IgnoreFileSizeSignal();
  QApplication application(argc, argv);
  // Not the display name: Qt would add it to every window title.
  QApplication::setApplicationName(QStringLiteral("Vantrel Stamp"));
  // The form lives on the stack for the whole event loop and is destroyed after exec returns.
  TMForm form;
  form.show();
  return application.exec();
}

}  // namespace vantrel
