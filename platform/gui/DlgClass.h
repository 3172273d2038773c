#pragma once
// The dialog layer: a dialog is described by a template (controls with ids
// and positions in dialog units) and driven by virtual handlers for
// initialisation, commands and timers, as the programs' dialog procedures
// were. Cancel, Escape and the close box all give the command IDCANCEL;
// Enter gives IDOK unless a default button takes it; every notification of
// a control (a click, an edit, a selection) arrives as its command.

#include <QColor>
#include <QDialog>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QIcon;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Notification codes handed to OnCommand with the control id.
constexpr int BN_CLICKED = 0;
constexpr int CBN_SELCHANGE = 1;
constexpr int EN_CHANGE = 0x300;

enum TDlgControlKind {
  dcStatic,
  dcEdit,
  dcCheckBox,
  dcPushButton,
  dcDefPushButton,
  dcProgressBar,
  dcComboBox,
  dcGroupBox,
  dcRadioButton,  // automatic; a group runs from a dsGroup button to the next
  dcGrid,         // a CGridCtl (platform/gui/Grid.h)
  dcListView,     // report-style list: columns, single selection, no sorting
};

// Style bits of a control.
enum : uint32_t {
  dsRight = 1,     // right-aligned text
  dsDisabled = 2,  // greyed, takes no input
  dsBorder = 4,
  dsReadOnly = 8,
  dsGroup = 16,  // a radio button that starts a new group
  dsCenter = 32, // centred text
};

struct TDlgControl {
  TDlgControlKind kind;
  int id;  // -1 for controls nobody addresses
  const char *text;
  int x, y, cx, cy;  // dialog units
  uint32_t style = 0;
};

struct TDlgTemplate {
  std::string name;
  std::string caption;
  int cx = 0, cy = 0;  // dialog units
  std::vector<TDlgControl> controls;
};

// Templates are found by name, as resources were.
void RegisterDlgTemplate(const TDlgTemplate &t);
const TDlgTemplate *FindDlgTemplate(const std::string &name);

class CDlgClass {
public:
  explicit CDlgClass(std::string templateName);
  CDlgClass(const CDlgClass &) = delete;
  CDlgClass &operator=(const CDlgClass &) = delete;
  virtual ~CDlgClass();

  // Runs the dialog modally and returns the result given to EndDialog
  // (-1 when the template does not exist).
  virtual int DoModal(QWidget *parent = nullptr);
  // Shows the dialog modelessly; null when the template does not exist.
  virtual QDialog *Create(QWidget *parent = nullptr);

  // The dialog window while it exists.
  QDialog *hwnd = nullptr;
  std::string templateName;

  // Control access, also for tests. Controls a template lacks are null,
  // and the helpers below do nothing for them.
  QWidget *GetDlgItem(int id) const;
  void SetDlgItemText(int id, const std::string &text);
  std::string GetDlgItemText(int id) const;
  void CheckDlgButton(int id, bool checked);
  bool IsDlgButtonChecked(int id) const;
  void EnableDlgItem(int id, bool enabled);
  void ShowDlgItem(int id, bool shown);
  // Progress bars keep their position within their range.
  void SetProgressRange(int id, int lower, int upper);
  void SetProgressPos(int id, int pos);
  void SetProgressBarColor(int id, const QColor &colour);
  // Combo boxes start with no selection (index -1).
  void AddComboString(int id, const std::string &text);
  int GetComboSel(int id) const;
  void SetComboSel(int id, int index);
  // Report lists: columns (width in pixels, as list views take it), then
  // rows of texts.
  void InsertListColumn(int id, int column, const std::string &text, int width, bool right);
  void AddListRow(int id, const std::vector<std::string> &texts);
  void DeleteAllListRows(int id);
  int GetListRowCount(int id) const;
  std::string GetListItemText(int id, int row, int column) const;
  void SetDlgItemFocus(int id);
  void SetTimer(int id, int ms);
  void KillTimer(int id);
  void SetWindowText(const std::string &text);
  void SetWindowIcon(const QIcon &icon);
  void EndDialog(int result);

  // Entry points of the window; they call the handlers below.
  void Command(int id, int code) { OnCommand(id, code); }
  void Timer(int qtTimerId);

protected:
  // Called once the controls exist, before the window is shown.
  virtual int OnInitDialog() { return 1; }
  // The default handler ends the dialog on IDOK and IDCANCEL.
  virtual void OnCommand(int id, int code);
  virtual void OnTimer(int id) { (void)id; }

private:
  QDialog *Build(QWidget *parent);
  std::map<int, QWidget *> controls;
  std::map<int, int> timers;  // Qt timer id -> our id
};

// Message boxes and the save-file dialog go through one hook each, so that
// tests can answer them. Flags as the Windows message box: buttons
// MB_OK / MB_OKCANCEL / MB_YESNO, icons MB_ICONERROR / MB_ICONWARNING /
// MB_ICONINFORMATION. The result is IDOK, IDCANCEL, IDYES or IDNO.
constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNO = 0x4;
constexpr unsigned MB_ICONERROR = 0x10, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
using TMessageBoxHook = int (*)(QWidget *parent, const std::string &text,
                                const std::string &caption, unsigned flags);
using TSaveFileHook = bool (*)(QWidget *parent, const std::string &title,
                               const std::string &filter, std::string &path);
void SetMessageBoxHook(TMessageBoxHook hook);
void SetSaveFileHook(TSaveFileHook hook);
int SnMessageBox(QWidget *parent, const std::string &text, const std::string &caption,
                 unsigned flags);
// `path` holds the proposed name on entry and the chosen one on success.
// Without `askReplace` an existing file is taken without a question (for a
// name that only leads to the names of new files).
bool SnGetSaveFileName(QWidget *parent, const std::string &title, const std::string &filter,
                       std::string &path, bool askReplace = true);
