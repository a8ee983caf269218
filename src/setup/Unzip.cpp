#include "setup/Unzip.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <filesystem>
#include <utility>

#include "engine/SetupSession.h"
#include "platform/Environment.h"
#include "wizard/DesignPictures.h"
#include "wizard/QtConversions.h"

namespace tavora {

TUNZIP::TUNZIP(ExpansionFolders folders, ExpansionConfigLoader load_configuration, Prompts& prompts,
               ExpansionDiagnostics diagnostics, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      stage_(std::make_unique<DistributionExpansion>(std::move(folders), std::move(load_configuration), *this,
                                                     prompts, std::move(diagnostics))) {
  // The setup reads the medium with every core.
  stage_->Medium.Jobs = DefaultJobs();
  InstallFontSubstitutes();
  setObjectName("UNZIP");
  setAttribute(Qt::WA_DeleteOnClose);  // the dialog frees itself when it closes
  setWindowTitle("Tavora - Setup");
  setWindowIcon(WindowIcon(false));
  setFont(DesignFont("MS Sans Serif", -13));
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  setPalette(palette);
  setFixedSize(341, 71);

  Label1 = new QLabel("Tavora is De-Compressing files needed to Setup the Wizard. Please Standby.", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(16, 8, 313, 33);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setFont(DesignFont("MS Sans Serif", -11));
  Label1->setAutoFillBackground(false);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setGeometry(16, 48, 313, 17);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - QPoint(width() / 2, height() / 2));

  // The missing-disk dialog: OK looks again, Cancel gives up, and the disk may be a folder or an
  // image file the user points at (a set copied to folders, floppy images, a CD image, a zip).
  stage_->AskForVolume = [this](const std::string& message, std::string& picked) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), ToQString(message),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setObjectName("MissingDisk");
    QPushButton* folder = box.addButton("Folder...", QMessageBox::ActionRole);
    QPushButton* image = box.addButton("Image...", QMessageBox::ActionRole);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Cancel) || box.clickedButton() == nullptr)
      return false;
    QString host;
    if (box.clickedButton() == folder)
      host = QFileDialog::getExistingDirectory(this, "The folder of the next disk");
    else if (box.clickedButton() == image)
      host = QFileDialog::getOpenFileName(
          this, "The image of the next disk", QString(),
          "Disk images (*.img *.ima *.vfd *.flp *.dsk *.iso *.zip);;All files (*)");
    if (!host.isEmpty())
      picked = Environment::Current().WinPathOfHost(std::filesystem::path(host.toStdString()));
    return true;
  };
}

TUNZIP::~TUNZIP() = default;

void TUNZIP::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TUNZIP::FormShow() {
  // Drawn completely before the long synchronous expansion takes the thread.
  ProcessMessages();
  repaint();
  ProcessMessages();
  repaint();
  ProcessMessages();
}

bool TUNZIP::ExpandDistribution() {
  if (!stage_->ExpandDistribution()) {
    // The message loop ends as soon as control returns to it; the wizard closes itself too.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    return false;
  }
  finished_ = true;
  close();
  return true;
}

void TUNZIP::reject() {
  if (finished_) QDialog::reject();
}

void TUNZIP::SetProgressBar1Max(int max) {
  ProgressBar1->setMaximum(max);
}

void TUNZIP::SetProgressBar1Position(int position) {
  ProgressBar1->setValue(position);
  if (OnProgress) OnProgress(*this);
}

void TUNZIP::ProcessMessages() {
  // Paint, but take no input meanwhile: the wizard behind the dialog is not ready for clicks.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool RunExpansionDialog(SetupSession& session, QWidget* parent, ExpansionDiagnostics diagnostics,
                        std::function<void(TUNZIP&)> on_progress) {
  auto* dialog = new TUNZIP(ExpansionFoldersOf(session), ConfigurationLoaderOf(session), session.Questions(),
                            std::move(diagnostics), parent);
  dialog->OnProgress = std::move(on_progress);
  dialog->show();
  return dialog->ExpandDistribution();
}

}  // namespace tavora
