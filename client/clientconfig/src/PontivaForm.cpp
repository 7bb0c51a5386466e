#include "PontivaForm.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <exception>
#include <iostream>

#include "PontivaError.h"

namespace {

constexpr int kFontSize = 11;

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

// An input with a drop-down list: typed text or a picked item.
struct ComboBox {
  Fl_Group* group;
  Fl_Input* input;
  DropButton* button;
  ComboBox(int x, int y, int w, int h) {
    group = new Fl_Group(x, y, w, h);
    input = new Fl_Input(x, y, w - h, h);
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

}  // namespace

struct PontivaForm::Widgets {
  PontivaController& controller;
  Alert alert;
  Fl_Window window{500, 278, "Central Deployment Client Configuration"};
  // The widgets belong to the window; these only hold pointers to them.
  std::unique_ptr<ComboBox> computer;
  std::unique_ptr<ComboBox> share;
  Fl_Return_Button* ok = nullptr;
  Fl_Button* cancel = nullptr;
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
    w.alert = [](const std::string& text) {
      std::cerr << "Pontiva: " << text << '\n';
      fl_message_title("Pontiva");
      fl_alert("%s", text.c_str());
    };
  w.window.begin();
  Label(120, 49, 245, 13 * 2, "Browse to the Vudurorir installation's network share");
  Label(128, 99, 48, 13, "Computer:");
  Label(136, 136, 31, 13, "Share:");
  // Created in their tab order: computer, share, OK, Cancel.
  w.computer = std::make_unique<ComboBox>(224, 94, 145, 21);
  w.share = std::make_unique<ComboBox>(224, 131, 145, 21);
  w.ok = new Fl_Return_Button(158, 239, 75, 25, "OK");
  w.cancel = new Fl_Button(262, 239, 75, 25, "Cancel");
  w.window.end();
  for (Fl_Widget* b : {static_cast<Fl_Widget*>(w.ok), static_cast<Fl_Widget*>(w.cancel)}) b->labelsize(kFontSize);

  w.computer->button->beforeOpen = [this] { w_->Guarded([this] { OpenComputerList(); }); };
  w.share->button->beforeOpen = [this] { w_->Guarded([this] { OpenShareList(); }); };
  w.ok->callback([](Fl_Widget*, void* form) { static_cast<PontivaForm*>(form)->PressOk(); }, this);
  w.cancel->callback([](Fl_Widget*, void* widgets) { static_cast<Widgets*>(widgets)->Finish(); }, &w);
  // Escape closes nothing; closing the window is Cancel.
  w.window.callback(
      [](Fl_Widget*, void* widgets) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        static_cast<Widgets*>(widgets)->Finish();
      },
      &w);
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
