#pragma once
// The working window: source and destination format, the source file, and
// Convert. The conversion itself goes through the dispatch.

#include "stores/conversion_state.h"

#include <QMainWindow>
#include <QTemporaryDir>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QAction;
class QMimeData;

namespace pedimora {

class AboutWindow;
class PictureArea;
class PictureRow;
class WindowInteraction;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The one main window: the open one brought to the front, or a new one
    // shown now.
    static MainWindow* instance();
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Horizontal places of the pictures in a window of the default width:
    // p0 out of sight, p1-p3 the source row, p4-p6 the destination row. In
    // a wider window the row stays centred under the two groups.
    static constexpr int p0 = -50, p1 = 166, p2 = 201, p3 = 236, p4 = 334, p5 = 369, p6 = 404;

    // The controls, by the object names they carry.
    QPushButton* cmdBrowse() const { return cmdBrowse_; }
    QGroupBox* fmeOptions() const { return fmeOptions_; }
    QRadioButton* optFromCsv() const { return optFromCsv_; }
    QRadioButton* optFromRsd() const { return optFromRsd_; }
    QRadioButton* optFromCav() const { return optFromCav_; }
    QGroupBox* fmeOptions1() const { return fmeOptions1_; }
    QRadioButton* optToCav() const { return optToCav_; }
    QRadioButton* optToRsd() const { return optToRsd_; }
    QRadioButton* optToCsv() const { return optToCsv_; }
    QRadioButton* optToXlsx() const { return optToXlsx_; }
    // Under a disabled CAV destination: why, and what to do instead.
    QLabel* lblCavUnavailable() const { return lblCavUnavailable_; }
    QPushButton* cmdConvert() const { return cmdConvert_; }
    QPushButton* cmdCheck() const { return cmdCheck_; }
    // The pictures of the kinds converted from and to (object names
    // "cvArrow", "cvFromLinux", ... as before).
    PictureArea* fromLinuxPicture() const { return fromLinuxPicture_; }
    PictureArea* fromWindowsPicture() const { return fromWindowsPicture_; }
    PictureArea* fromMacPicture() const { return fromMacPicture_; }
    PictureArea* arrowPicture() const { return arrowPicture_; }
    PictureArea* fromCsvPicture() const { return fromCsvPicture_; }
    PictureArea* toLinuxPicture() const { return toLinuxPicture_; }
    PictureArea* toWindowsPicture() const { return toWindowsPicture_; }
    PictureArea* toMacPicture() const { return toMacPicture_; }
    PictureArea* toCsvPicture() const { return toCsvPicture_; }
    PictureArea* fromCavPicture() const { return fromCavPicture_; }
    PictureArea* toCavPicture() const { return toCavPicture_; }
    QLabel* lblSource() const { return lblSource_; }
    QLabel* lblDestination() const { return lblDestination_; }
    QLineEdit* txtFilePath() const { return txtFilePath_; }
    QLabel* lblDestinationFilePath() const { return lblDestinationFilePath_; }
    QAction* quitAction() const { return quitAction_; }
    QAction* helpAction() const { return helpAction_; }
    QAction* aboutAction() const { return aboutAction_; }

    QString fromFileType() const { return fromFileType_; }
    QString toFileType() const { return toFileType_; }
    ConversionRequest& request() { return request_; }
    ConversionState& state() { return state_; }
    WindowInteraction& interaction() { return *ui_; }

    void browseForSource();
    // Converts the file in Source from the chosen kind to the other.
    void convertSource();
    // Reads the chosen CSV file as an import would and shows the preview;
    // its Convert converts with the choices made there.
    void checkCsvSource();
    // Help, About: the window it shows.
    AboutWindow* showAbout();
    // Help, Help File: true when the guide or the online help was opened.
    bool showHelp();

    // The file the window opens with (the program's first argument, as the
    // desktop entry passes it): the next main window made takes it.
    static void setStartFile(const QString& path);
    // Puts path in Source and picks From by its extension.
    void setSourceFile(const QString& path);

    // Asks for the empty CAV database to fill; its path, or empty text.
    QString askForEmptyCavDatabase();
    // Starts the old breeding program; true when it was found and started.
    bool launchPedimora();
    // Opens the vendor's help that the setting vendorWebSite names (see
    // helpAddress): the address itself, or where no browser takes it, a
    // page that sends one there. A setting that names no web address is
    // refused and said.
    bool openOnlineHelp(const QString& vendorWebSite);
    // Writes text as the help page into a folder of this window's own (made
    // private, removed with the window) and opens it; false when it could
    // not be written (and said so) or opened.
    bool writeAndOpenHelpPage(const QString& text);

    // Where launchPedimora looks (the program's folder and the
    // applications folder unless set otherwise).
    void setProgramFolders(const QString& programFolder, const QString& applicationsFolder);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The steps of building the window, in order.
    void buildContentArea();
    void buildOptionGroups();
    void buildPictureRow();
    void buildFileControls();
    void layOutControls();
    void connectControls();
    void buildMenus();
    // Once the fonts are final: the window as large as its controls need,
    // centred on the screen.
    void prepareFirstShow();
    void centreOnScreen();

    void resetDestinationLabels();
    // Source as typed, with a leading ~ standing for the home folder.
    QString sourcePath() const;
    // Offers the CAV destination only where the driver can write, and says
    // why not otherwise; an impossible choice is dropped, also from the
    // remembered ones.
    void offerCavDestination(const QString& problem);
    // Check reads a CSV source before an import into RSD or CAV.
    void enableCheck();
    void showDestination(const QString& path);
    // The option handlers: pictures, kind, and the choice remembered.
    void chooseFrom(const QString& kind);
    void chooseTo(const QString& kind);
    void placeSourcePictures(int csvAt, int windowsAt, int macAt, int linuxAt, int cavAt);
    void placeDestinationPictures(int csvAt, int windowsAt, int macAt, int linuxAt, int cavAt);
    void rememberChoices();
    void restoreChoices();
    QRadioButton* fromOption(const QString& kind) const;
    QRadioButton* toOption(const QString& kind) const;
    QString droppedFile(const QMimeData* data) const;

    QWidget* content_;
    PictureRow* pictureRow_;
    QPushButton* cmdBrowse_;
    QGroupBox* fmeOptions_;
    QRadioButton *optFromCsv_, *optFromRsd_, *optFromCav_;
    QGroupBox* fmeOptions1_;
    QRadioButton *optToCav_, *optToRsd_, *optToCsv_, *optToXlsx_;
    QLabel* lblCavUnavailable_;
    QPushButton* cmdConvert_;
    QPushButton* cmdCheck_;
    PictureArea *fromLinuxPicture_, *fromWindowsPicture_, *fromMacPicture_, *arrowPicture_, *fromCsvPicture_;
    PictureArea *toLinuxPicture_, *toWindowsPicture_, *toMacPicture_, *toCsvPicture_, *fromCavPicture_, *toCavPicture_;
    QLabel* lblSource_;
    QLabel* lblDestination_;
    QLineEdit* txtFilePath_;
    QLabel* lblDestinationFilePath_;
    QAction *quitAction_, *helpAction_, *aboutAction_;

    QString fromFileType_;
    QString toFileType_;
    // The last run's request, and what Cancel needs while the progress
    // window is open.
    ConversionRequest request_;
    ConversionState state_;
    // How the preview last read a source: Convert reads that source so.
    QString checkedPath_;
    CsvChoices checkedChoices_;
    WindowInteraction* ui_;
    QString programFolder_;
    QString applicationsFolder_;
    bool opened_ = false;
    std::unique_ptr<QTemporaryDir> helpFolder_;
};

}  // namespace pedimora
