/*
 * Builds Qt dialogs at run time from templates registered by name, and gives them a Windows-dialog
 * style interface keyed by integer control ids. Build lays each template's controls out in dialog
 * units scaled from the window font and records every widget by id in `controls`. Widget signals,
 * Enter, Escape, the close box and Qt timers all come back through TDlgWindow to Command and Timer
 * on the owning CDlgClass. The item helpers look a control up by id and act only when it is of the
 * widget class they expect; otherwise they do nothing or return an empty or neutral value. Message
 * boxes and save dialogs first go to optional hooks, then to Qt.
 */
#include "platform/gui/DlgClass.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimerEvent>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>

#include "platform/gui/Grid.h"

namespace {

// A function-local static exists on first use, so templates can be registered from static
// initialisers in any translation unit, whatever their order.
std::map<std::string, TDlgTemplate> &Templates() {
  static std::map<std::string, TDlgTemplate> templates;
  return templates;
}

// The window of a CDlgClass: hands closing, Escape, Enter and timers to it.
class TDlgWindow : public QDialog {
public:
  // The owner must outlive the window. CDlgClass deletes it in its destructor and again when Build
  // runs.
  TDlgWindow(CDlgClass *owner, QWidget *parent) : QDialog(parent), owner(owner) {}
  // Escape and the close box.
  void reject() override { owner->Command(IDCANCEL, BN_CLICKED); }
  // Enter without a default button.
  void accept() override { owner->Command(IDOK, BN_CLICKED); }
  // Calls QDialog::done directly rather than the overridden accept or reject, so ending the dialog
  // does not loop back into Command.
  void Finish(int result) { QDialog::done(result); }

protected:
  // Qt's timer id is translated to the dialog's own id through the `timers` map in
  // CDlgClass::Timer.
  void timerEvent(QTimerEvent *e) override { owner->Timer(e->timerId()); }
  // Enter presses the default button, or gives IDOK when there is none.
  void keyPressEvent(QKeyEvent *e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      for (QPushButton *b : findChildren<QPushButton *>()) {
        // A visible default button that is disabled still takes Enter: nothing happens and no IDOK
        // is sent.
        if (b->isDefault() && b->isVisible()) {
          if (b->isEnabled()) b->click();
          return;
        }
      }
      owner->Command(IDOK, BN_CLICKED);
      return;
    }
    // Other keys, Escape among them, go to QDialog, which reaches the reject override and so
    // IDCANCEL.
    QDialog::keyPressEvent(e);
  }

private:
  CDlgClass *owner;
};

// Dialog units: a quarter of the average width of the letters across (the
// average of the 52 letters, as the dialog templates were laid out with),
// an eighth of the character height down.
struct TUnits {
  explicit TUnits(const QFont &font) {
    const QFontMetrics m(font);
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // The letters' width is divided by 26 rather than 52 so that adding 1 and halving rounds the
    // average. Example: 338 px for the 52 letters gives 338/26 = 13, then (13+1)/2 = 7, i.e. 6.5
    // rounded up.
    bx = std::max(1, (m.horizontalAdvance(letters) / 26 + 1) / 2);
    by = std::max(1, m.height());
  }
  // Rounds to the nearest pixel. With bx = 7, 50 units give (350+2)/4 = 88; with by = 16, 14 units
  // give (224+4)/8 = 28.
  int X(int du) const { return (du * bx + 2) / 4; }
  int Y(int du) const { return (du * by + 4) / 8; }
  int bx, by;
};

// A null control text becomes an empty string.
QString Text(const char *s) { return QString::fromUtf8(s ? s : ""); }

}  // namespace

// Registering a name again overwrites the earlier template in place.
void RegisterDlgTemplate(const TDlgTemplate &t) { Templates()[t.name] = t; }

const TDlgTemplate *FindDlgTemplate(const std::string &name) {
  auto it = Templates().find(name);
  return it == Templates().end() ? nullptr : &it->second;
}

CDlgClass::CDlgClass(std::string name) : templateName(std::move(name)) {}

// Deleting the window deletes all its child widgets with it, because Qt parents own their
// children.
CDlgClass::~CDlgClass() { delete hwnd; }

// Returns null, leaving any current window untouched, when no template has this name. Otherwise
// the old window goes first, and with it the widget pointers and Qt timer ids that belonged to it.
QDialog *CDlgClass::Build(QWidget *parent) {
  const TDlgTemplate *t = FindDlgTemplate(templateName);
  if (!t) return nullptr;
  delete hwnd;
  controls.clear();
  timers.clear();
  auto *w = new TDlgWindow(this, parent);
  hwnd = w;
  w->setWindowTitle(Text(t->caption.c_str()));
  const TUnits u(w->font());
  w->setFixedSize(u.X(t->cx), u.Y(t->cy));
  QButtonGroup *radios = nullptr;  // the group the next radio button joins
  // A label's mnemonic moves the focus to the control after it.
  QWidget *pendingBuddy = nullptr;
  for (const TDlgControl &c : t->controls) {
    QWidget *widget = nullptr;
    // A run of consecutive radio buttons shares one QButtonGroup. Any other control kind ends the
    // run, and dsGroup starts a new group inside a run.
    if (c.kind != dcRadioButton) radios = nullptr;
    const int id = c.id;
    switch (c.kind) {
      case dcStatic: {
        auto *l = new QLabel(Text(c.text), w);
        const Qt::Alignment across = (c.style & dsRight)    ? Qt::AlignRight
                                     : (c.style & dsCenter) ? Qt::AlignHCenter
                                                            : Qt::AlignLeft;
        l->setAlignment(across | Qt::AlignVCenter);
        widget = l;
        break;
      }
      case dcEdit: {
        auto *e = new QLineEdit(Text(c.text), w);
        if (c.style & dsRight) e->setAlignment(Qt::AlignRight);
        e->setReadOnly(c.style & dsReadOnly);
        e->setFrame(c.style & dsBorder);
        QObject::connect(e, &QLineEdit::textEdited, w, [this, id] { Command(id, EN_CHANGE); });
        widget = e;
        break;
      }
      case dcCheckBox: {
        auto *b = new QCheckBox(Text(c.text), w);
        QObject::connect(b, &QCheckBox::clicked, w, [this, id] { Command(id, BN_CLICKED); });
        widget = b;
        break;
      }
      case dcPushButton:
      case dcDefPushButton: {
        auto *b = new QPushButton(Text(c.text), w);
        b->setAutoDefault(false);
        b->setDefault(c.kind == dcDefPushButton);
        QObject::connect(b, &QPushButton::clicked, w, [this, id] { Command(id, BN_CLICKED); });
        widget = b;
        break;
      }
      case dcProgressBar: {
        auto *p = new QProgressBar(w);
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        widget = p;
        break;
      }
      case dcComboBox: {
        auto *b = new QComboBox(w);
        QObject::connect(b, &QComboBox::activated, w, [this, id] { Command(id, CBN_SELCHANGE); });
        widget = b;
        break;
      }
      case dcGroupBox:
        widget = new QGroupBox(Text(c.text), w);
        break;
      case dcListView: {
        auto *l = new QTreeWidget(w);
        l->setRootIsDecorated(false);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setSortingEnabled(false);
        l->header()->setSectionsClickable(false);
        l->header()->setStretchLastSection(false);
        l->setColumnCount(0);
        widget = l;
        break;
      }
      case dcRadioButton: {
        auto *b = new QRadioButton(Text(c.text), w);
        if (!radios || (c.style & dsGroup)) radios = new QButtonGroup(w);
        radios->addButton(b);
        QObject::connect(b, &QRadioButton::clicked, w, [this, id] { Command(id, BN_CLICKED); });
        widget = b;
        break;
      }
      case dcGrid:
        widget = new CGridCtl(w);
        break;
    }
    // `pendingBuddy` holds the previous control when it was a label with a mnemonic. Example: a
    // static "&Name:" followed by an edit makes Alt+N focus the edit.
    if (auto *label = qobject_cast<QLabel *>(pendingBuddy)) label->setBuddy(widget);
    pendingBuddy = c.kind == dcStatic && c.text && std::strchr(c.text, '&') ? widget : nullptr;
    // The template's position and size are in dialog units and are converted here with the same
    // font scale as the window.
    widget->setGeometry(u.X(c.x), u.Y(c.y), u.X(c.cx), u.Y(c.cy));
    if (c.style & dsDisabled) widget->setEnabled(false);
    // Controls with a negative id are laid out but cannot be reached by id. With a duplicate id,
    // the later widget wins.
    if (id >= 0) controls[id] = widget;
  }
  return w;
}

// Returns -1 when no template is found; otherwise the value passed to EndDialog. Timers are
// stopped afterwards because the window outlives exec.
int CDlgClass::DoModal(QWidget *parent) {
  if (!Build(parent)) return -1;
  OnInitDialog();
  const int result = hwnd->exec();
  for (auto &t : timers) hwnd->killTimer(t.first);
  timers.clear();
  return result;
}

// Modeless: the window stays owned by this object and is shown without waiting.
QDialog *CDlgClass::Create(QWidget *parent) {
  if (!Build(parent)) return nullptr;
  OnInitDialog();
  hwnd->show();
  return hwnd;
}

// By default, IDOK and IDCANCEL end the dialog with their own id as the result, which is how Enter
// and Escape close it.
void CDlgClass::OnCommand(int id, int) {
  if (id == IDOK || id == IDCANCEL) EndDialog(id);
}

void CDlgClass::Timer(int qtTimerId) {
  auto it = timers.find(qtTimerId);
  if (it != timers.end()) OnTimer(it->second);
}

QWidget *CDlgClass::GetDlgItem(int id) const {
  auto it = controls.find(id);
  return it == controls.end() ? nullptr : it->second;
}

void CDlgClass::SetDlgItemText(int id, const std::string &text) {
  QWidget *w = GetDlgItem(id);
  const QString t = QString::fromUtf8(text.c_str());
  if (auto *e = qobject_cast<QLineEdit *>(w)) e->setText(t);
  else if (auto *l = qobject_cast<QLabel *>(w)) l->setText(t);
  else if (auto *b = qobject_cast<QAbstractButton *>(w)) b->setText(t);
  else if (auto *g = qobject_cast<QGroupBox *>(w)) g->setTitle(t);
}

std::string CDlgClass::GetDlgItemText(int id) const {
  QWidget *w = GetDlgItem(id);
  QString t;
  if (auto *e = qobject_cast<QLineEdit *>(w)) t = e->text();
  else if (auto *l = qobject_cast<QLabel *>(w)) t = l->text();
  else if (auto *b = qobject_cast<QAbstractButton *>(w)) t = b->text();
  else if (auto *c = qobject_cast<QComboBox *>(w)) t = c->currentText();
  return t.toStdString();
}

void CDlgClass::CheckDlgButton(int id, bool checked) {
  auto *b = qobject_cast<QAbstractButton *>(GetDlgItem(id));
  if (!b) return;
  // Qt keeps one button of a group checked; a dialog may clear them all.
  QButtonGroup *group = b->group();
  const bool exclusive = group && group->exclusive();
  if (exclusive && !checked) group->setExclusive(false);
  b->setChecked(checked);
  if (exclusive && !checked) group->setExclusive(true);
}

bool CDlgClass::IsDlgButtonChecked(int id) const {
  auto *b = qobject_cast<QAbstractButton *>(GetDlgItem(id));
  return b && b->isChecked();
}

void CDlgClass::EnableDlgItem(int id, bool enabled) {
  if (QWidget *w = GetDlgItem(id)) w->setEnabled(enabled);
}

void CDlgClass::ShowDlgItem(int id, bool shown) {
  if (QWidget *w = GetDlgItem(id)) w->setVisible(shown);
}

void CDlgClass::SetProgressRange(int id, int lower, int upper) {
  if (auto *p = qobject_cast<QProgressBar *>(GetDlgItem(id))) {
    // Reversed bounds are swapped, so 100..0 becomes 0..100.
    if (upper < lower) std::swap(lower, upper);
    p->setRange(lower, upper);
  }
}

void CDlgClass::SetProgressPos(int id, int pos) {
  if (auto *p = qobject_cast<QProgressBar *>(GetDlgItem(id)))
    p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
}

void CDlgClass::SetProgressBarColor(int id, const QColor &colour) {
  if (auto *p = qobject_cast<QProgressBar *>(GetDlgItem(id))) {
    QPalette pal = p->palette();
    pal.setColor(QPalette::Highlight, colour);
    p->setPalette(pal);
  }
}

void CDlgClass::AddComboString(int id, const std::string &text) {
  if (auto *c = qobject_cast<QComboBox *>(GetDlgItem(id))) {
    // Adding the first item to an empty combo would select it; restoring the saved index (-1)
    // keeps it unselected.
    const int sel = c->currentIndex();
    c->addItem(QString::fromUtf8(text.c_str()));
    c->setCurrentIndex(sel);  // adding never selects
  }
}

int CDlgClass::GetComboSel(int id) const {
  auto *c = qobject_cast<QComboBox *>(GetDlgItem(id));
  return c ? c->currentIndex() : -1;
}

void CDlgClass::SetComboSel(int id, int index) {
  if (auto *c = qobject_cast<QComboBox *>(GetDlgItem(id)))
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

void CDlgClass::InsertListColumn(int id, int column, const std::string &text, int width,
                                 bool right) {
  auto *l = qobject_cast<QTreeWidget *>(GetDlgItem(id));
  if (!l || column < 0) return;
  // Setting column 3 on a one-column list grows it to four columns; the columns in between keep
  // blank headers.
  if (column >= l->columnCount()) l->setColumnCount(column + 1);
  const Qt::Alignment align = (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  QTreeWidgetItem *header = l->headerItem();
  header->setText(column, QString::fromUtf8(text.c_str()));
  header->setTextAlignment(column, align);
  l->setColumnWidth(column, width);
}

void CDlgClass::AddListRow(int id, const std::vector<std::string> &texts) {
  auto *l = qobject_cast<QTreeWidget *>(GetDlgItem(id));
  if (!l) return;
  auto *item = new QTreeWidgetItem(l);
  // Texts beyond the column count are dropped, and each cell takes its column header's alignment.
  for (size_t c = 0; c < texts.size() && int(c) < l->columnCount(); ++c) {
    item->setText(int(c), QString::fromUtf8(texts[c].c_str()));
    item->setTextAlignment(int(c), Qt::Alignment(l->headerItem()->textAlignment(int(c))));
  }
}

void CDlgClass::DeleteAllListRows(int id) {
  if (auto *l = qobject_cast<QTreeWidget *>(GetDlgItem(id))) l->clear();
}

int CDlgClass::GetListRowCount(int id) const {
  auto *l = qobject_cast<QTreeWidget *>(GetDlgItem(id));
  return l ? l->topLevelItemCount() : 0;
}

std::string CDlgClass::GetListItemText(int id, int row, int column) const {
  auto *l = qobject_cast<QTreeWidget *>(GetDlgItem(id));
  // An unknown control or an out-of-range row gives an empty string.
  QTreeWidgetItem *item = l ? l->topLevelItem(row) : nullptr;
  return item ? item->text(column).toStdString() : std::string();
}

void CDlgClass::SetDlgItemFocus(int id) {
  if (QWidget *w = GetDlgItem(id)) w->setFocus(Qt::OtherFocusReason);
}

// Without a window, nothing is started. An id that is already running is stopped first, so each
// dialog id has at most one Qt timer. A startTimer result of 0 records nothing.
void CDlgClass::SetTimer(int id, int ms) {
  if (!hwnd) return;
  KillTimer(id);
  const int qtId = hwnd->startTimer(ms);
  if (qtId) timers[qtId] = id;
}

void CDlgClass::KillTimer(int id) {
  for (auto it = timers.begin(); it != timers.end(); ++it) {
    if (it->second == id) {
      if (hwnd) hwnd->killTimer(it->first);
      timers.erase(it);
      return;
    }
  }
}

void CDlgClass::SetWindowText(const std::string &text) {
  if (hwnd) hwnd->setWindowTitle(QString::fromUtf8(text.c_str()));
}

void CDlgClass::SetWindowIcon(const QIcon &icon) {
  if (hwnd) hwnd->setWindowIcon(icon);
}

void CDlgClass::EndDialog(int result) {
  // `hwnd` is only ever set by Build, to a TDlgWindow. Without a window, nothing happens.
  if (auto *w = static_cast<TDlgWindow *>(hwnd)) w->Finish(result);
}

namespace {
TMessageBoxHook messageBoxHook = nullptr;
TSaveFileHook saveFileHook = nullptr;
}  // namespace

void SetMessageBoxHook(TMessageBoxHook hook) { messageBoxHook = hook; }
void SetSaveFileHook(TSaveFileHook hook) { saveFileHook = hook; }

int SnMessageBox(QWidget *parent, const std::string &text, const std::string &caption,
                 unsigned flags) {
  // An installed hook replaces the whole box, and its result is returned as is.
  if (messageBoxHook) return messageBoxHook(parent, text, caption, flags);
  QMessageBox box(parent);
  box.setText(QString::fromUtf8(text.c_str()));
  box.setWindowTitle(QString::fromUtf8(caption.c_str()));
  // The low four bits choose the buttons and the next four choose the icon; anything not matched
  // gets no icon and only OK.
  const unsigned icon = flags & 0xF0;
  box.setIcon(icon == MB_ICONERROR     ? QMessageBox::Critical
              : icon == MB_ICONWARNING ? QMessageBox::Warning
              : icon == MB_ICONINFORMATION ? QMessageBox::Information
                                           : QMessageBox::NoIcon);
  switch (flags & 0xF) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    // A box closed without a choice gives IDNO for Yes/No boxes and IDCANCEL otherwise.
    default: return (flags & 0xF) == MB_YESNO ? IDNO : IDCANCEL;
  }
}

bool SnGetSaveFileName(QWidget *parent, const std::string &title, const std::string &filter,
                       std::string &path, bool askReplace) {
  // The hook gets the current path as the proposed name, but not `askReplace`.
  if (saveFileHook) return saveFileHook(parent, title, filter, path);
  const QString chosen = QFileDialog::getSaveFileName(
      parent, QString::fromUtf8(title.c_str()), QString::fromUtf8(path.c_str()),
      QString::fromUtf8(filter.c_str()), nullptr,
      askReplace ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
  // An empty result means the user cancelled: false is returned and `path` keeps the name it came
  // in with.
  if (chosen.isEmpty()) return false;
  path = chosen.toStdString();
  return true;
}
