#pragma once
// The "Connection Properties" dialog: one field for the server to connect to (a computer name
// or an address, used exactly as typed), OK and Cancel. The focus starts in the field. The
// caller keeps the name between showings (QtUiServices::AskServerName).
//
// UI thread only.

#include <string>

#include <QDialog>

class QLineEdit;

class NetworkingDlg : public QDialog {
 public:
  /// The object name of the server-name field.
  static constexpr char kServerNameEditName[] = "serverNameEdit";

  explicit NetworkingDlg(QWidget* parent = nullptr);

  void SetServerName(const std::wstring& name);
  /// The field's text as typed.
  std::wstring GetServerName() const;
  QLineEdit* ServerNameEdit() const { return mServerNameEdit; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* mServerNameEdit;
};
