#include "PontivaForm.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>

#include <FL/fl_draw.H>

#include <algorithm>
#include <exception>
#include <iostream>
#include <vector>

#include "PontivaError.h"

namespace {

constexpr int kFontSize = 11;
constexpr char kWindowClass[] = "Pontiva";

// FLTK 1.3 reads its options from preference files at the first lookup and
// writes those files back (~/.fltk, /etc/fltk for root). The program keeps no
// settings: the options are set to FLTK's defaults before any lookup.
void PresetFltkOptions();
template <unsigned char* Read, unsigned char (*Options)[Fl::OPTION_LAST]>
struct FltkOptionsAccess {
  friend void PresetFltkOptions() {
    (*Options)[Fl::OPTION_ARROW_FOCUS] = 0;
    (*Options)[Fl::OPTION_VISIBLE_FOCUS] = 1;
    (*Options)[Fl::OPTION_DND_TEXT] = 1;
    (*Options)[Fl::OPTION_SHOW_TOOLTIPS] = 1;
    (*Options)[Fl::OPTION_FNFC_USES_GTK] = 1;
    *Read = 1;
  }
};
// Explicit instantiation may name private members: FLTK 1.3 has no other way
// to leave its option files alone.
template struct FltkOptionsAccess<&Fl::options_read_, &Fl::options_>;

struct FltkSetUp {
  FltkSetUp() {
    PresetFltkOptions();
    Fl_Window::default_xclass(kWindowClass);
  }
};

// The drop-down half of an editable combo box: its list is rebuilt each time
// it opens, and it takes no keyboard focus of its own.
class DropButton : public Fl_Menu_Button {
 public:
  DropButton(int x, int y, int w, int h) : Fl_Menu_Button(x, y, w, h) { clear_visible_focus(); }
  std::function<void()> beforeOpen;
  int handle(int event) override {
    if (event == FL_PUSH && beforeOpen) beforeOpen();
    return Fl_Menu_Button::handle(event);
  }
};

// The typed half: Alt+Down or F4 opens the list, as in a combo box.
class ComboInput : public Fl_Input {
 public:
  ComboInput(int x, int y, int w, int h) : Fl_Input(x, y, w, h) {}
  std::function<void()> openList;
  int handle(int event) override {
    if (event == FL_KEYBOARD && openList &&
        ((Fl::event_key() == FL_Down && Fl::event_state(FL_ALT)) || Fl::event_key() == FL_F + 4)) {
      openList();
      return 1;
    }
    return Fl_Input::handle(event);
  }
};

// A button that Enter presses while it has the focus (FLTK gives Enter to the
// default button otherwise).
class DialogButton : public Fl_Button {
 public:
  DialogButton(int x, int y, int w, int h, const char* label) : Fl_Button(x, y, w, h, label) {}
  int handle(int event) override {
    if (event == FL_KEYBOARD && Fl::focus() == this &&
        (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      do_callback();
      return 1;
    }
    return Fl_Button::handle(event);
  }
};

// An input with a drop-down list: typed text or a picked item.
struct ComboBox {
  Fl_Group* group;
  ComboInput* input;
  DropButton* button;
  ComboBox(int x, int y, int w, int h) {
    group = new Fl_Group(x, y, w, h);
    input = new ComboInput(x, y, w - h, h);
    input->textsize(kFontSize);
    button = new DropButton(x + w - h, y, h, h);
    button->textsize(kFontSize);
    button->callback(
        [](Fl_Widget* b, void* data) {
          auto* in = static_cast<Fl_Input*>(data);
          if (const char* text = static_cast<Fl_Menu_Button*>(b)->text()) in->value(text);
          in->take_focus();
        },
        input);
    group->end();
  }
  void Fill(const std::vector<std::string>& items) {
    button->clear();
    // add() reads '/', '&', '_' and '\\' as menu syntax: escaped, the text stays whole.
    for (const auto& item : items) {
      std::string escaped;
      for (char c : item) {
        if (c == '/' || c == '&' || c == '_' || c == '\\') escaped += '\\';
        escaped += c;
      }
      button->add(escaped.c_str());
    }
  }
  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    for (int i = 0; i < button->size() - 1; ++i)
      if (const char* text = button->text(i)) items.push_back(text);
    return items;
  }
};

Fl_Box* Label(int x, int y, int w, int h, const char* text) {
  auto* box = new Fl_Box(x, y, w, h, text);
  box->labelsize(kFontSize);
  box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  return box;
}

// The alert's text, drawn as it stands (no '@' symbols), one line each.
class AlertText : public Fl_Widget {
 public:
  AlertText(int x, int y, int w, int h, std::vector<std::string> lines)
      : Fl_Widget(x, y, w, h), lines_(std::move(lines)) {}
  void draw() override {
    fl_font(FL_HELVETICA, kFontSize);
    fl_color(FL_FOREGROUND_COLOR);
    for (size_t i = 0; i < lines_.size(); ++i)
      fl_draw(lines_[i].c_str(), x(), y() + static_cast<int>(i) * fl_height() + fl_height() - fl_descent());
  }

 private:
  std::vector<std::string> lines_;
};

// Greedy wrapping at blanks; a word wider than the line (a long path) is cut
// after its last '/' that fits, else wherever it must be.
std::vector<std::string> WrapText(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  auto fits = [&](const std::string& t) { return fl_width(t.c_str()) <= width; };
  auto flush = [&] {
    lines.push_back(line);
    line.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n') {
      flush();
      ++i;
      continue;
    }
    const size_t end = std::min(text.find_first_of(" \n", i), text.size());
    std::string word = text.substr(i, end - i);
    i = end < text.size() && text[end] == ' ' ? end + 1 : end;
    const std::string joined = line.empty() ? word : line + " " + word;
    if (fits(joined)) {
      line = joined;
      continue;
    }
    if (!line.empty()) flush();
    while (!fits(word)) {
      size_t cut = word.size() - 1;
      while (cut > 1 && !fits(word.substr(0, cut))) --cut;
      const size_t slash = word.rfind('/', cut - 1);
      if (slash != std::string::npos && slash > 0) cut = slash + 1;
      lines.push_back(word.substr(0, cut));
      word.erase(0, cut);
    }
    line = word;
  }
  if (!line.empty() || lines.empty()) flush();
  return lines;
}

// A modal alert over the dialog: its text wrapped to at most 80 % of the
// screen's width, centred on the dialog and kept on the screen.
void ShowAlert(const Fl_Window& over, const std::string& text) {
  constexpr int kMargin = 16;
  constexpr int kButtonW = 75;
  constexpr int kButtonH = 25;
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_work_area(sx, sy, sw, sh, over.x() + over.w() / 2, over.y() + over.h() / 2);
  fl_font(FL_HELVETICA, kFontSize);
  const std::vector<std::string> lines = WrapText(text, sw * 8 / 10 - 2 * kMargin);
  int textW = 0;
  for (const auto& l : lines) textW = std::max(textW, static_cast<int>(fl_width(l.c_str())) + 1);
  const int textH = static_cast<int>(lines.size()) * fl_height();
  const int w = std::max(textW, 220) + 2 * kMargin;
  const int h = std::min(textH, sh - 3 * kMargin - kButtonH - 40) + 3 * kMargin + kButtonH;
  Fl_Window alert(w, h, "Pontiva");
  new AlertText(kMargin, kMargin, w - 2 * kMargin, h - 3 * kMargin - kButtonH, lines);
  auto* close = new Fl_Return_Button((w - kButtonW) / 2, h - kMargin - kButtonH, kButtonW, kButtonH, "Close");
  close->labelsize(kFontSize);
  close->callback([](Fl_Widget* b, void*) { b->window()->hide(); });
  alert.end();
  alert.xclass(kWindowClass);
  alert.set_modal();
  const int x = std::clamp(over.x() + (over.w() - w) / 2, sx, std::max(sx, sx + sw - w));
  const int y = std::clamp(over.y() + (over.h() - h) / 2, sy, std::max(sy, sy + sh - h));
  alert.position(x, y);
  alert.show();
  close->take_focus();
  while (alert.shown()) Fl::wait();
}

}  // namespace

struct PontivaForm::Widgets {
  FltkSetUp setUp;  // before the first widget
  PontivaController& controller;
  Alert alert;
  Fl_Window window{500, 278, "Central Deployment Client Configuration"};
  // The widgets belong to the window; these only hold pointers to them.
  std::unique_ptr<ComboBox> computer;
  std::unique_ptr<ComboBox> share;
  Fl_Return_Button* ok = nullptr;
  DialogButton* cancel = nullptr;
  bool done = false;

  Widgets(PontivaController& c, Alert a) : controller(c), alert(std::move(a)) {}

  void Finish() {
    done = true;
    window.hide();
  }

  // Every handler's failure becomes an alert; the dialog stays open.
  template <typename F>
  void Guarded(F&& handler) {
    try {
      handler();
    } catch (const std::exception& e) {
      alert(e.what());
    } catch (...) {
      alert("Unexpected error");
    }
  }

  void Ok() {
    const std::string shareText = share->input->value();
    if (shareText.empty()) {
      if (window.shown()) share->input->take_focus();  // focus needs a display
      throw PontivaError(kNoShareName);
    }
    controller.Configure(computer->input->value(), shareText);
    Finish();
  }
};

PontivaForm::PontivaForm(PontivaController& controller, Alert alert)
    : w_(std::make_unique<Widgets>(controller, std::move(alert))) {
  Widgets& w = *w_;
  if (!w.alert)
    w.alert = [&window = w.window](const std::string& text) {
      std::cerr << "Pontiva: " << text << '\n';
      ShowAlert(window, text);
    };
  w.window.begin();
  Label(120, 49, 245, 13 * 2, "Browse to the Vudurorir installation's network share");
  Label(128, 99, 48, 13, "Computer:");
  Label(136, 136, 31, 13, "Share:");
  // Created in their tab order: computer, share, OK, Cancel.
  w.computer = std::make_unique<ComboBox>(224, 94, 145, 21);
  w.share = std::make_unique<ComboBox>(224, 131, 145, 21);
  w.ok = new Fl_Return_Button(158, 239, 75, 25, "OK");
  w.cancel = new DialogButton(262, 239, 75, 25, "Cancel");
  w.window.end();
  for (Fl_Widget* b : {static_cast<Fl_Widget*>(w.ok), static_cast<Fl_Widget*>(w.cancel)}) b->labelsize(kFontSize);

  w.computer->button->beforeOpen = [this] { w_->Guarded([this] { OpenComputerList(); }); };
  w.share->button->beforeOpen = [this] { w_->Guarded([this] { OpenShareList(); }); };
  for (ComboBox* box : {w.computer.get(), w.share.get()})
    box->input->openList = [box] {
      box->button->beforeOpen();
      box->button->popup();
    };
  w.ok->callback([](Fl_Widget*, void* form) { static_cast<PontivaForm*>(form)->PressOk(); }, this);
  w.cancel->callback([](Fl_Widget*, void* widgets) { static_cast<Widgets*>(widgets)->Finish(); }, &w);
  // Escape closes nothing; closing the window is Cancel.
  w.window.callback(
      [](Fl_Widget*, void* widgets) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        static_cast<Widgets*>(widgets)->Finish();
      },
      &w);
  w.window.xclass(kWindowClass);
  w.window.set_modal();
}

PontivaForm::~PontivaForm() = default;

void PontivaForm::Run() {
  Fl_Window& window = w_->window;
  window.position((Fl::w() - window.w()) / 2, (Fl::h() - window.h()) / 2);
  window.show();
  w_->computer->input->take_focus();
  while (!w_->done && window.shown()) Fl::wait();
}

void PontivaForm::SetComputer(const std::string& text) { w_->computer->input->value(text.c_str()); }
void PontivaForm::SetShare(const std::string& text) { w_->share->input->value(text.c_str()); }

std::vector<std::string> PontivaForm::OpenComputerList() {
  w_->computer->Fill(w_->controller.Computers());
  return w_->computer->Items();
}

std::vector<std::string> PontivaForm::OpenShareList() {
  w_->share->Fill(w_->controller.Shares(w_->computer->input->value()));
  return w_->share->Items();
}

void PontivaForm::PressOk() {
  w_->Guarded([this] { w_->Ok(); });
}

bool PontivaForm::Done() const { return w_->done; }
