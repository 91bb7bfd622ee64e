#pragma once

// The about window: the product's name and version, the maker and a link to the web site.
// One at a time; closing frees it and brings the main window back.

#include <QWidget>
#include <memory>

namespace Ui {
class TFrmAbout;
}

namespace lumora {

class TUiPicture;

class TFrmAbout : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmAbout(QWidget* parent = nullptr);
  ~TFrmAbout() override;

  // "Lumora开店软件 V" + the program's version.
  static QString VersionLine();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  std::unique_ptr<Ui::TFrmAbout> ui_;
};

// Shows the about window, creating it when none is open.
TFrmAbout* OpenAbout();

}  // namespace lumora
