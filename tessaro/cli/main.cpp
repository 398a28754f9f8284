// SPDX-License-Identifier: GPL-3.0-or-later
// tessaro-cli: the painting guide without the window. Photo and settings in,
// tiled PDF (and optionally the traced SVG) out, through the same core calls
// in the same order as the window: load, crop, layout, trace, colour run,
// export.
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tessaro/cli/options.h"
#include "tessaro/cli/progress.h"
#include "tessaro/core/checked_file.h"
#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/colorize/controlled.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/guide_job.h"
#include "tessaro/core/image_memory.h"
#include "tessaro/core/message_text.h"
#include "tessaro/core/outline_band.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/palette/palette_library.h"
#include "tessaro/core/paneling.h"
#include "tessaro/core/paths.h"
#include "tessaro/core/pipeline.h"
#include "tessaro/core/platform/files.h"
#include "tessaro/core/platform/process.h"
#include "tessaro/core/settings.h"
#include "tessaro/core/user_message.h"

namespace tessaro::cli {
namespace {

namespace fs = std::filesystem;

// Set by the signal handler; read by the long steps, which stop with Cancelled.
static_assert(std::atomic<bool>::is_always_lock_free,
              "the signal handler may only touch a lock-free atomic");
std::atomic<bool> g_cancel{false};
volatile std::sig_atomic_t g_signal = 0;

// A first Ctrl+C (or a polite kill) asks the run to stop and clean up; a
// second one, of any of the three, ends the program at once, after ending
// potrace and removing every temporary file and folder.
void install_stop_handlers() {
  platform::route_signals_to_flag({SIGINT, SIGTERM, SIGHUP}, &g_cancel, &g_signal,
                                  remove_temp_files_now);
}

void stop_if_cancelled() {
  if (g_cancel.load()) throw Cancelled("interrupted");
}

Settings load_settings(const Options& o, std::vector<std::string>& notes) {
  const Settings initial;
  fs::path path = o.settings;
  if (path.empty()) {
    // Absent, the initial values; there but no file (a folder, a FIFO),
    // refused as a given one is.
    path = paths::settings_path_unmade();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return initial;
  }
  try {
    // Lengths as the window that saved the file had them, in whichever units
    // it showed.
    return read_settings_file(path, initial, &notes, LengthReading::as_saved);
  } catch (const FileNotFound& e) {
    throw UsageError(e.what());
  } catch (const InvalidArgument& e) {
    throw UsageError(std::string("settings file ") + e.what());
  }
}

// The palette the window would select for the text: the named entry when it
// exists, else the first built-in, which the drop-down selects when built.
Palette resolve_palette(const std::string& text, Progress& progress) {
  try {
    return palette_by_display_name(text);
  } catch (const FileNotFound& e) {
    throw UsageError("palette \"" + text + "\": " + e.what());
  } catch (const InvalidArgument& e) {
    // A stored palette that exists but is refused is no reason to use another.
    if (std::string(e.what()).rfind("unknown palette: ", 0) != 0)
      throw UsageError("palette \"" + text + "\": " + e.what());
    progress.warning("tessaro-cli: warning: no palette \"" + text + "\"; using \"" +
                     BUILTIN_DISPLAY_NAMES[0] + "\"");
    return BUILTIN_PALETTES[0].make();
  }
}

// Work on a thread of its own, started by start_watched and waited for by
// wait_watched, so it can run beside other work.
template <class Result>
struct Watched {
  std::future<Result> result;
  std::shared_ptr<std::atomic<double>> done;  // the furthest fraction reported
};

// Starts work(report) on a thread of its own. The thread is detached: should
// the run be interrupted and the work not stop, it is left behind and ends
// with the process. So the work must own copies of everything it reads
// (cv::Mat shares its pixels by reference count).
template <class Work>
auto start_watched(Work work) -> Watched<decltype(work(std::function<void(double)>()))> {
  using Result = decltype(work(std::function<void(double)>()));
  auto promise = std::make_shared<std::promise<Result>>();
  auto done = std::make_shared<std::atomic<double>>(0.0);
  Watched<Result> watched{promise->get_future(), done};
  std::thread([promise, done, work = std::move(work)]() mutable {
    try {
      promise->set_value(work([done](double f) {
        // From any of the work's threads: keep the furthest point reached.
        double seen = done->load();
        while (f > seen && !done->compare_exchange_weak(seen, f)) {
        }
      }));
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  }).detach();
  return watched;
}

// Waits for watched work, moving the bar with the fraction it reports; once
// the run is interrupted it throws Cancelled at once.
template <class Result>
Result wait_watched(Watched<Result>& watched, Progress& progress, const std::string& message) {
  while (watched.result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    stop_if_cancelled();
    progress.update(watched.done->load(), message);
  }
  return watched.result.get();
}

// The colour run, started before the tracing so that the two share the
// cores. Should the run end early (an error, an interrupt), the colour run is
// told to stop and waited for, so it never outlives the run.
class ColourBeside {
 public:
  ColourBeside(const cv::Mat& img, const ColorRunParams& cp, const Palette& palette)
      : stop_(std::make_shared<std::atomic<bool>>(false)) {
    run_ = start_watched([img, cp, palette, stop = stop_](std::function<void(double)> report) {
      WorkControl work;
      work.cancel = stop.get();
      work.progress = std::move(report);
      return run_color(img, cp, palette, work);
    });
  }
  ColourBeside(const ColourBeside&) = delete;
  ColourBeside& operator=(const ColourBeside&) = delete;
  ~ColourBeside() {
    if (!run_.result.valid()) return;
    *stop_ = true;
    run_.result.wait();
  }

  // Waits for the result; throws the run's error, or Cancelled once the run
  // is interrupted.
  std::shared_ptr<const ColorResult> result(Progress& progress, const std::string& message) {
    return std::make_shared<const ColorResult>(wait_watched(run_, progress, message));
  }

 private:
  std::shared_ptr<std::atomic<bool>> stop_;
  Watched<ColorResult> run_;
};

// Each stage's share of the bar, in proportion to rough costs measured on the
// 16.8 MP test photo: tracing about 0.1 s and the tints about 0.25 s per
// megapixel, the export about 0.3 s per sheet. Within its share the colour run
// and the export move the bar by the work they have done.
constexpr double LOAD_END = 0.02;
struct StageEnds {
  double trace, colour;
};
StageEnds stage_ends(const cv::Mat& img, const PanelLayout& layout, bool tints) {
  const double mp = double(img.total()) / 1e6;
  const double trace = 0.1 * mp, colour = tints ? 0.25 * mp : 0.0,
               pdf = 0.3 * layout.n_sheets() + 0.5;
  const double share = (1.0 - LOAD_END) / (trace + colour + pdf);
  return {LOAD_END + trace * share, LOAD_END + (trace + colour) * share};
}

// Refuses an output that cannot be written before any long work starts.
void check_output(const std::string& path, const char* option, const Options& o) {
  fs::path p(path);
  fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  std::error_code ec;
  if (path.size() >= PATH_MAX)
    throw UsageError(std::string(option) + ": the path is too long (" +
                     std::to_string(path.size()) + " bytes)");
  if (!fs::is_directory(dir, ec)) {
    if (ec == std::errc::filename_too_long)
      throw UsageError(std::string(option) + ": the path is too long");
    throw UsageError(std::string(option) + ": no folder " + dir.string());
  }
  try {
    check_output_target(path);
  } catch (const InvalidArgument& e) {
    throw UsageError(std::string(option) + ": " + e.what());
  }
  const std::string settings =
      o.settings.empty() ? paths::settings_path_unmade().string() : o.settings;
  const std::vector<KeptFile> kept{{o.photo, "the photo"}, {settings, "the settings file"}};
  if (const KeptFile* k = overwritten_file(path, kept))
    throw UsageError(std::string(option) + " would overwrite " + k->role);
}

// Decoders print their own warnings on standard error ("libpng warning:
// iCCP: known incorrect sRGB profile"), which would break the bar and --quiet.
// Their failures arrive as exceptions, so nothing is lost while muted.
using StderrMuted = platform::StderrRedirect;

cv::Mat crop_image(const cv::Mat& img, const std::optional<CropRect>& crop) {
  if (!crop) return img;
  check_crop(*crop, img.cols, img.rows);
  return img(cv::Rect(int(crop->x), int(crop->y), int(crop->width), int(crop->height)));
}

int run(const Options& o, Progress& progress) {
  std::vector<std::string> notes;
  const Settings s = load_settings(o, notes);
  for (const std::string& n : notes) progress.warning("tessaro-cli: warning: settings " + n);
  check_output(o.pdf, "--pdf", o);
  if (!o.svg.empty()) {
    check_output(o.svg, "--svg", o);
    if (same_file(o.svg, o.pdf)) throw UsageError("--svg and --pdf name the same file");
  }
  // The outputs' temporary files first: a folder that can't be written or a
  // name too long for the system fails now, not after minutes of work.
  CheckedFile pdf_probe(o.pdf);
  std::optional<CheckedFile> svg_file;
  if (!o.svg.empty()) svg_file.emplace(o.svg);

  const bool tints = s.color.enable;
  std::optional<Palette> palette;
  if (tints) palette = resolve_palette(s.color.palette, progress);

  progress.stage(0.0, LOAD_END, "Loading photo\u2026");
  cv::Mat source;
  std::string damage, colour_warning;
  try {
    StderrMuted muted;
    source = load_image(o.photo, &damage, &g_cancel, &colour_warning);
  } catch (const FileNotFound& e) {
    throw UsageError(e.what());
  } catch (const InvalidArgument& e) {
    throw UsageError(e.what());
  }
  if (!damage.empty()) progress.warning("tessaro-cli: warning: the photo is damaged: " + damage);
  if (!colour_warning.empty()) progress.warning("tessaro-cli: warning: " + colour_warning);
  cv::Mat img = crop_image(source, o.crop);
  if (tints && img.total() < size_t(s.color.n_colors)) {
    throw UsageError(std::string(o.crop ? "the crop" : "the photo") +
                     " has fewer pixels than the " + std::to_string(s.color.n_colors) + " tints");
  }
  PanelLayout layout;
  try {
    layout = layout_for(s.paneling, img.cols, img.rows);
  } catch (const InvalidArgument& e) {
    throw UsageError(std::string("impossible sheet layout: ") + e.what());
  }
  stop_if_cancelled();

  const StageEnds ends = stage_ends(img, layout, tints);
  std::optional<ColourBeside> colour_run;
  if (tints)
    colour_run.emplace(img, color_run_params(s.color, s.paneling.height_cm * 10.0), *palette);
  progress.stage(LOAD_END, ends.trace, "Tracing outlines\u2026");
  // The trace runs as the window's does (trace_outlines), on a thread of its
  // own so the bar keeps moving; an interrupt ends potrace, and the trace
  // stops before its next step.
  // Once interrupted it is waited for, so potrace is ended and its temporary
  // folder removed before the program ends.
  PipelineParams params = s.pipeline;
  // Marks too small to paint are measured on the canvas.
  params.print_height_mm = s.paneling.height_cm * 10.0;
  auto trace = start_watched([img, params](std::function<void(double)> report) {
    WorkControl work;
    work.cancel = &g_cancel;
    work.progress = std::move(report);
    return trace_outlines(img, params, work);
  });
  TracedOutlines traced;
  try {
    traced = wait_watched(trace, progress, "Tracing outlines\u2026");
  } catch (const Cancelled&) {
    trace.result.wait();
    throw;
  }
  stop_if_cancelled();
  const cv::Mat mask = std::move(traced.mask);
  std::string svg = std::move(traced.svg);
  // Written now, renamed with the PDF: neither file replaces its old one
  // unless both are complete.
  if (svg_file) svg_file->write(svg);
  // Judged as the window judges its preview; the export goes on regardless.
  const std::string ink =
      ink_warning(outline_ink(svg, mask.cols, mask.rows, layout.target_w_mm, s.solid_as_outline_mm),
                  o.outline_tone.value_or(s.look.outline_tone), s.solid_as_outline_mm, s.pipeline);
  if (!ink.empty()) progress.warning("tessaro-cli: warning: " + ink);

  std::shared_ptr<const ColorResult> colour;
  if (tints) {
    progress.stage(ends.trace, ends.colour, "Extracting tints\u2026");
    colour = colour_run->result(progress, "Extracting tints\u2026");
    const std::string note = unpainted_note(*colour);
    if (!note.empty()) progress.line("tessaro-cli: " + note);
  }
  stop_if_cancelled();
  const int crop_w = img.cols, crop_h = img.rows;
  // The export needs the results only; the photo can go.
  img.release();
  source.release();

  GuideJob job = make_guide_job(s, crop_w, crop_h, std::move(svg), colour,
                                GuideTones{o.outline_tone.value_or(s.look.outline_tone),
                                           o.zone_tone.value_or(s.look.zone_tone)});
  job.export_options.title = std::filesystem::path(o.photo).stem().u8string();
  colour.reset();
  auto report = [&progress](double fraction, const std::string& message) {
    // The closing message gets a line of its own, so a long path is not cut.
    if (message.rfind("PDF saved: ", 0) == 0)
      progress.line(message);
    else
      progress.update(fraction, message);
  };
  progress.stage(ends.colour, 1.0, "");
  pdf_probe.discard();
  run_guide_job(job, o.pdf, report, &g_cancel, svg_file ? &*svg_file : nullptr);
  if (svg_file) progress.line("SVG saved: " + o.svg);
  progress.finish_line();
  return 0;
}

}  // namespace
}  // namespace tessaro::cli

int main(int argc, char** argv) {
  using namespace tessaro;
  using namespace tessaro::cli;
  // Before anything opens a file: none may take a standard stream's number.
  platform::open_closed_standard_streams();
  // Progress into a closed pipe, or a file over the size limit, must fail as
  // a write, not end the run with its temporary files left.
  platform::ignore_write_signals();
  use_big_pages_for_images();
  Options o;
  try {
    o = parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tessaro-cli: %s (see tessaro-cli --help)\n",
                 escape_for_terminal(e.what()).c_str());
    return 2;
  }
  if (o.help) {
    std::fputs(help_text().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("tessaro-cli %s\n", APP_VERSION);
    return 0;
  }

  install_stop_handlers();
  int status = 1;
  {
    Progress progress(Progress::mode_for(o.quiet, 2));
    try {
      status = run(o, progress);
    } catch (const UsageError& e) {
      progress.finish_line();
      std::fprintf(stderr, "tessaro-cli: %s\n", escape_for_terminal(e.what()).c_str());
      status = 2;
    } catch (const std::exception& e) {
      progress.finish_line();
      if (g_signal != 0 || dynamic_cast<const Cancelled*>(&e)) {
        std::fprintf(stderr, "tessaro-cli: interrupted; nothing written\n");
      } else {
        std::fprintf(stderr, "tessaro-cli: %s\n", escape_for_terminal(user_message(e)).c_str());
      }
      status = 1;
    }
  }
  // Every output is cleaned up by now; end by the signal itself so that a
  // calling shell or script sees the interruption. A run whose files were
  // committed before the signal arrived succeeded.
  if (int sig = g_signal; sig != 0 && status != 0) platform::end_by_signal(sig);
  return status;
}
