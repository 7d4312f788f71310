/*
 * Paints the whole editor from a ViewState, taking all places from Layout and changing no state
 * but the canvas and the font's glyph cache. drawEditor() fills the background, then draws the
 * header, controls and decay picture where the clip touches them, and the open menu last, on top.
 * The picture's axis, curves, tail bound and legend come from the one DecayPicture in the state,
 * which may be absent or out of date; both cases have their own look.
 */
#include "editor/view.h"

#include <cmath>

#include "core/exact_math.h"
#include "core/parameter_table.h"
#include "core/tail_length.h"
#include "editor/controls.h"
#include "editor/presets.h"

namespace vantorelle::editor {
namespace {

namespace palette {
constexpr Color kBackground = 0x16181D;
constexpr Color kPanel = 0x1F232A;
constexpr Color kPanelEdge = 0x2B3039;
constexpr Color kText = 0xE8E6E3;
constexpr Color kMuted = 0x9AA0A8;
constexpr Color kFaint = 0x5C636E;
constexpr Color kAccent = 0xF0A33C;
constexpr Color kAccentSoft = 0xF3C27A;
constexpr Color kTrack = 0x343A44;
constexpr Color kKnob = 0x2A2F38;
constexpr Color kKnobEdge = 0x3C434E;
constexpr Color kField = 0x131519;
constexpr Color kFieldEdge = 0x3A404A;
constexpr Color kFieldHover = 0x6B7280;
constexpr Color kInvalid = 0xE5484D;
constexpr Color kGrid = 0x2A2F38;
constexpr Color kSixty = 0xC2574A;
constexpr Color kTailBound = 0x7FB4D6;
constexpr Color kBroadband = 0xF2F2F2;
constexpr Color kMenu = 0x262A32;
constexpr Color kMenuHover = 0x343A44;
constexpr Color kShadow = 0x000000;
// 125 Hz to 8 kHz, warm to cool.
constexpr Color kBands[] = {0xE5484D, 0xF07F3C, 0xE8C547, 0x8BD450, 0x3CC9B4, 0x4C9BF0, 0xA78BFA};
}  // namespace palette

// The knob's travel: from seven to five o'clock through twelve.
constexpr double kKnobFrom = -0.75 * exact::kPi, kKnobSweep = 1.5 * exact::kPi;
// The vertical range of the picture. Grid and curves both derive their pixels per dB from it,
// while the grid loop below has its own 0 and -90, which have to agree with these.
constexpr float kPictureTopDb = 0.0f, kPictureBottomDb = -90.0f;

std::string bandName(double centre) {
  return centre < 1000.0 ? fixed(centre, 0) + " Hz" : fixed(centre / 1000.0, 0) + " kHz";
}

// "1.5 s", "0.25 s", "12 s": as few decimals as the value needs, up to two.
std::string seconds(double s) {
  // Two decimals are always present, so stripping zeros stops at the point at the latest: "10.00"
  // becomes "10." and then "10", never "1".
  std::string t = fixed(s, 2);
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t + " s";
}

// dB with a real minus sign.
std::string decibels(int db) { return db < 0 ? "\u2212" + std::to_string(-db) : std::to_string(db); }

// Angles run clockwise from twelve o'clock, so x takes the sine and y, which grows downwards, the
// negated cosine. A travel of 0.5 gives angle 0 and a pointer straight up.
void drawKnob(Canvas& canvas, const ControlPlace& c, int32_t index, float value, bool active) {
  const float travel = travelOf(index, value);
  const float from = static_cast<float>(kKnobFrom), to = static_cast<float>(kKnobFrom + kKnobSweep);
  const float at = static_cast<float>(kKnobFrom + kKnobSweep * travel);
  canvas.arc(c.centreX, c.knobY, c.knobRadius, c.knobWidth, from, to, palette::kTrack);
  if (travel > 0.0f) canvas.arc(c.centreX, c.knobY, c.knobRadius, c.knobWidth, from, at, palette::kAccent);
  // A stepped control's steps as dots just outside the ring.
  const int32_t steps = controlSteps(index);
  // Half the ring's width reaches its outer edge and 0.9 of a width more clears it: at scale 1
  // that is 28 + 2.5 + 4.5 = 35 pixels.
  const float dotRadius = c.knobRadius + 0.5f * c.knobWidth + c.knobWidth * 0.9f;
  for (int32_t k = 0; k < steps; ++k) {
    const double a = kKnobFrom + kKnobSweep * k / (steps - 1);
    const float x = c.centreX + dotRadius * static_cast<float>(exact::sin(a));
    const float y = c.knobY - dotRadius * static_cast<float>(exact::cos(a));
    // Dots up to the current step are lit. The 0.01 absorbs rounding in travel: with five steps
    // and a travel of 0.5, dots 0, 1 and 2 light even if the product comes out just under 2.
    canvas.fillCircle(x, y, 0.28f * c.knobWidth, k <= travel * (steps - 1) + 0.01f ? palette::kAccentSoft : palette::kFaint);
  }
  const float cap = c.knobRadius - 1.2f * c.knobWidth;
  canvas.fillCircle(c.centreX, c.knobY, cap, active ? palette::kKnobEdge : palette::kKnob);
  const float sx = static_cast<float>(exact::sin(at)), sy = -static_cast<float>(exact::cos(at));
  canvas.line(c.centreX + 0.3f * cap * sx, c.knobY + 0.3f * cap * sy, c.centreX + 0.82f * cap * sx,
              c.knobY + 0.82f * cap * sy, 0.5f * c.knobWidth, palette::kText);
}

// Shows either the formatted value or, while this control is typed into, the entry's text with a
// selection or a caret. Typing takes precedence over hover for the edge colour, and an invalid
// entry over both.
void drawValueBox(Canvas& canvas, Font& font, const Layout& layout, const ControlPlace& c, int32_t index,
                  float value, const ViewState& state) {
  const bool typing = state.entry.index == index;
  const bool hover = state.hover == index && state.hoverValueBox;
  const Color edge = typing ? (state.entry.invalid ? palette::kInvalid : palette::kAccent)
                            : hover ? palette::kFieldHover : palette::kFieldEdge;
  const float radius = layout.px(4);
  canvas.fillRoundRect(c.valueBox, radius, palette::kField);
  canvas.strokeRoundRect(c.valueBox, radius, layout.px(1), edge);
  const float size = layout.px(13);
  if (!typing) {
    char text[kDisplayLength + 1];
    formatParameterDisplay(index, value, text);
    font.draw(canvas, c.centreX, c.valueY, text, size, palette::kText, Align::centre);
    return;
  }
  const std::string& t = state.entry.text;
  const float w = font.width(t, size);
  // The left edge is worked out here rather than by Align::centre because the selection and the
  // caret are placed from it too.
  const float left = c.centreX - 0.5f * w;
  // The highlight means that the next key replaces everything, so no caret is drawn with it. An
  // empty text has nothing to highlight.
  if (state.entry.replaceAll && !t.empty()) {
    const Rect selection{left - layout.px(2), c.valueBox.y0 + layout.px(4), left + w + layout.px(2),
                         c.valueBox.y1 - layout.px(4)};
    canvas.fillRoundRect(selection, layout.px(2), palette::kAccent, 90);
  }
  font.draw(canvas, left, c.valueY, t, size, palette::kText);
  if (!state.entry.replaceAll) {
    const float x = left + font.widthOfPrefix(t, state.entry.caret, size);
    canvas.fillRoundRect({x, c.valueBox.y0 + layout.px(4), x + layout.px(1.2f), c.valueBox.y1 - layout.px(4)}, 0,
                         palette::kAccent);
  }
}

// For kParamRT60 the line shows the measured broadband T30 instead of a text derived from the
// setting. It is an ellipsis before the first picture, and the old figure stays, dimmed, while the
// picture is out of date.
std::string unitFor(int32_t index, const ViewState& state, bool& dim) {
  dim = false;
  if (index != kParamRT60) return unitText(index, state.values[index], state.rate);
  if (!state.picture) {
    dim = true;
    return "\u2026";
  }
  dim = !state.pictureCurrent;
  return decayText(state.picture->broadband.t30);
}

void drawControls(Canvas& canvas, Font& font, const Layout& layout, const ViewState& state) {
  canvas.fillRoundRect(layout.controlsPanel(), layout.px(10), palette::kPanel);
  for (int32_t i = 0; i < kNumParameters; ++i) {
    const ControlPlace c = layout.control(i);
    // A column's knob, texts and value box are skipped together when the clip misses its cell, so
    // a change to one control need not redraw the other columns.
    if (!canvas.touches(c.cell)) continue;
    // Over the value box only the box's edge lights up, since a click there types instead of
    // dragging. A drag keeps its control lit wherever the pointer goes.
    const bool active = state.dragging == i || (state.hover == i && !state.hoverValueBox);
    font.draw(canvas, c.centreX, c.titleY, controlTitle(i), layout.px(12.5f),
              active ? palette::kText : palette::kMuted, Align::centre);
    drawKnob(canvas, c, i, state.values[i], active);
    drawValueBox(canvas, font, layout, c, i, state.values[i], state);
    bool dim = false;
    const std::string unit = unitFor(i, state, dim);
    font.draw(canvas, c.centreX, c.unitY, unit, layout.px(12), dim ? palette::kFaint : palette::kAccentSoft,
              Align::centre);
  }
}

// A tick spacing that gives four to eight ticks over `length`.
double tickSpacing(double length) {
  // The steps must ascend, as the first that fits is taken: for 1.5 s, 0.1 would give 15 intervals
  // and 0.2 gives 7.5, so 0.2 is used.
  constexpr double kSteps[] = {0.05, 0.1, 0.2, 0.25, 0.5, 1, 2, 2.5, 5, 10};
  for (double s : kSteps)
    if (length / s <= 8.0) return s;
  return 10.0;
}

// Collects all segments in one mask and paints it once, so that alpha applies to the curve as a
// whole and not to each segment. levelDb holds one level per frame, frameSeconds apart, starting
// at time 0.
void drawCurve(Canvas& canvas, const Rect& plot, const DecayCurve& curve, double frameSeconds, double axisSeconds,
               float width, Color color, int alpha) {
  Mask mask;
  // Two pixels of margin leave room for the line's width at the plot's edges; drawPicture() widens
  // its clip by the same amount.
  mask.reset(static_cast<int>(std::floor(plot.x0)) - 2, static_cast<int>(std::floor(plot.y0)) - 2,
             static_cast<int>(std::ceil(plot.x1)) + 2, static_cast<int>(std::ceil(plot.y1)) + 2);
  // Pixels per dB: at scale 1 the plot is 168 pixels high for 90 dB, about 1.87.
  const float dbToY = plot.height() / (kPictureTopDb - kPictureBottomDb);
  bool started = false;
  float lastX = 0, lastY = 0;
  for (size_t i = 0; i < curve.levelDb.size(); ++i) {
    const double t = static_cast<double>(i) * frameSeconds;
    if (t > axisSeconds) break;
    const float x = plot.x0 + static_cast<float>(t / axisSeconds) * plot.width();
    const float db = curve.levelDb[i];
    // The first level under the range is pulled up to the bottom edge, drawn to, and ends the
    // curve, even if later levels were to rise again.
    const bool below = db < kPictureBottomDb;
    const float y = plot.y0 + (kPictureTopDb - (below ? kPictureBottomDb : db)) * dbToY;
    // One point a pixel apart is enough; the last before leaving the picture counts.
    if (started && x - lastX < 1.0f && !below) continue;
    if (started) mask.line(lastX, lastY, x, y, width);
    started = true;
    lastX = x;
    lastY = y;
    if (below) break;
  }
  canvas.paint(mask, color, alpha);
}

// Draws from back to front: grid, time ticks, band curves, broadband curve, tail bound, legend.
// The dB scale and the legend's headings do not depend on a measurement, so they appear before
// there is one.
void drawPicture(Canvas& canvas, Font& font, const Layout& layout, const ViewState& state) {
  canvas.fillRoundRect(layout.picturePanel(), layout.px(10), palette::kPanel);
  const Rect plot = layout.plot();
  const float small = layout.px(11);
  const float dbToY = plot.height() / (kPictureTopDb - kPictureBottomDb);
  for (int db = 0; db >= -90; db -= 10) {
    const int y = static_cast<int>(std::floor(plot.y0 + (kPictureTopDb - db) * dbToY));
    // The -60 line is left out here because it is drawn after the loop, thicker and in its own
    // colour. At scale 1 it falls at 258 + 60 * 168 / 90 = 370.
    if (db != -60) canvas.fillPixels(static_cast<int>(plot.x0), y, static_cast<int>(plot.x1), y + static_cast<int>(layout.px(1)), palette::kGrid);
    if (db % 20 == 0 || db == -90)
      font.draw(canvas, plot.x0 - layout.px(8), y + layout.px(4), decibels(db), small,
                db == -60 ? palette::kSixty : palette::kMuted, Align::right);
  }
  const int sixty = static_cast<int>(std::floor(plot.y0 + (kPictureTopDb + 60.0f) * dbToY));
  canvas.fillPixels(static_cast<int>(plot.x0), sixty, static_cast<int>(plot.x1), sixty + static_cast<int>(layout.px(1.5f) + 0.5f),
                    palette::kSixty);
  font.draw(canvas, plot.x1 - layout.px(4), sixty - layout.px(4), "\u221260 dB", small, palette::kSixty, Align::right);

  const Rect legend = layout.legend();
  const float rowHeight = layout.px(17);
  font.draw(canvas, legend.x0, legend.y0 + layout.px(12), "Energy decay", small, palette::kMuted);
  font.draw(canvas, legend.x1, legend.y0 + layout.px(12), "T30", small, palette::kMuted, Align::right);

  // Borrowed from the shared pointer in state, which keeps the picture alive during this call.
  const DecayPicture* p = state.picture.get();
  if (!p) {
    font.draw(canvas, 0.5f * (plot.x0 + plot.x1), 0.5f * (plot.y0 + plot.y1), "measuring\u2026", layout.px(13),
              palette::kMuted, Align::centre);
    return;
  }
  const double axis = pictureSeconds(*p);
  const double spacing = tickSpacing(axis);
  // Each tick is a multiple of the spacing, not a running sum, so errors do not add up. The 1e-9
  // keeps the last tick when rounding puts it just past the axis.
  for (int k = 0; k * spacing <= axis + 1e-9; ++k) {
    const float x = plot.x0 + static_cast<float>(k * spacing / axis) * plot.width();
    canvas.fillPixels(static_cast<int>(x), static_cast<int>(plot.y1), static_cast<int>(x) + static_cast<int>(layout.px(1)),
                      static_cast<int>(plot.y1 + layout.px(4)), palette::kFaint);
    font.draw(canvas, x, plot.y1 + layout.px(16), seconds(k * spacing), small, palette::kMuted, Align::centre);
  }

  // An outdated picture stays visible but faded until the new one arrives.
  const int alpha = state.pictureCurrent ? 255 : 110;
  // curveStep is counted in samples at the picture's own rate, which need not be state.rate: 480
  // samples at 48000 Hz would make frames of 0.01 s.
  const double frameSeconds = static_cast<double>(p->curveStep) / p->rate;
  // The clip has to be restored after the curves, because the legend lies entirely to the right of
  // the plot and would be cut away.
  const Canvas::Clip outer = canvas.clip();
  canvas.intersectClip(static_cast<int>(plot.x0) - 2, static_cast<int>(plot.y0) - 2, static_cast<int>(plot.x1) + 2,
                       static_cast<int>(plot.y1) + 2);
  for (size_t b = 0; b < p->bands.size(); ++b)
    drawCurve(canvas, plot, p->bands[b], frameSeconds, axis, layout.px(1.4f), palette::kBands[b % 7], alpha);
  // Drawn after the bands and thicker, so it stays on top where curves cross.
  drawCurve(canvas, plot, p->broadband, frameSeconds, axis, layout.px(2.6f), palette::kBroadband, alpha);
  canvas.restoreClip(outer);

  // Where the core's tail bound lies (what VST3 and CLAP hosts are told).
  std::string bound = "tail bound: none";
  if (p->tailBound != kInfiniteTail) {
    // A finite bound within the axis becomes a dashed vertical line; one beyond it only gets an
    // arrow after its figure in the legend. Dashes are 3 base pixels long every 6, and fmin trims
    // the last at the plot's bottom.
    const double s = static_cast<double>(p->tailBound) / p->rate;
    bound = "tail bound " + (s < 10.0 ? fixed(s, 2) : fixed(s, 1)) + " s";
    if (s <= axis) {
      const float x = plot.x0 + static_cast<float>(s / axis) * plot.width();
      for (float y = plot.y0; y < plot.y1; y += layout.px(6))
        canvas.fillPixels(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + layout.px(1.2f) + 0.5f),
                          static_cast<int>(std::fmin(y + layout.px(3), plot.y1)), palette::kTailBound);
    } else {
      bound += " \u2192";
    }
  }

  float y = legend.y0 + layout.px(12) + rowHeight;
  // Each call draws one legend line and moves y down for the next, so the order of calls is the
  // order of rows. Colours and widths have to match those passed to drawCurve(). With seven bands
  // at scale 1 the baselines run from 281 to 400, above the footer lines at 441 and 458.
  auto row = [&](const std::string& name, double t30, Color color, float width) {
    canvas.line(legend.x0, y - layout.px(4), legend.x0 + layout.px(14), y - layout.px(4), width, color);
    font.draw(canvas, legend.x0 + layout.px(20), y, name, small, palette::kText);
    // A T30 of zero or less counts as not measured and shows as a dash.
    font.draw(canvas, legend.x1, y, t30 > 0.0 ? fixed(t30, t30 < 10.0 ? 2 : 1) + " s" : "\u2014", small,
              palette::kText, Align::right);
    y += rowHeight;
  };
  for (size_t b = 0; b < p->bands.size(); ++b)
    row(bandName(p->bands[b].centreHz), p->bands[b].t30, palette::kBands[b % 7], layout.px(1.4f));
  row("Broadband", p->broadband.t30, palette::kBroadband, layout.px(2.6f));

  const float footer = legend.y1 - layout.px(2);
  font.draw(canvas, legend.x0, footer - rowHeight, bound, small, palette::kTailBound);
  // Whole kilohertz go without decimals: 48000 gives "48 kHz" and 44100 gives "44.1 kHz".
  const std::string rate = "at " + fixed(p->rate / 1000.0, std::fmod(p->rate, 1000.0) == 0.0 ? 0 : 1) + " kHz" +
                           (state.rateKnown ? "" : " (assumed)") + (p->truncated ? ", cut at 30 s" : "");
  font.draw(canvas, legend.x0, footer, state.pictureCurrent ? rate : "measuring\u2026", small, palette::kMuted);
}

void drawHeader(Canvas& canvas, Font& font, const Layout& layout, const ViewState& state) {
  // draw() returns the title's width, which places the subtitle after it at any scale.
  const float title = font.draw(canvas, layout.px(24), layout.titleY(), "Vantorelle", layout.px(21), palette::kText);
  font.draw(canvas, layout.px(24) + title + layout.px(10), layout.titleY(), "stereo room reverb", layout.px(12),
            palette::kMuted);
  const Rect b = layout.presetButton();
  const float radius = layout.px(6);
  canvas.fillRoundRect(b, radius, state.presetHover || state.menuOpen ? palette::kMenuHover : palette::kPanel);
  canvas.strokeRoundRect(b, radius, layout.px(1), state.menuOpen ? palette::kAccent : palette::kPanelEdge);
  font.draw(canvas, b.x0 + layout.px(12), b.y1 - layout.px(9), presetButtonText(state), layout.px(13), palette::kText);
  // A small chevron.
  const float cx = b.x1 - layout.px(16), cy = 0.5f * (b.y0 + b.y1) + layout.px(state.menuOpen ? -1 : 1);
  // The sign of d turns the chevron: positive puts the middle point below the ends, so it points
  // down; negative, with the menu open, points it up.
  const float d = layout.px(state.menuOpen ? -4 : 4);
  canvas.line(cx - layout.px(5), cy - 0.5f * d, cx, cy + 0.5f * d, layout.px(1.6f), palette::kMuted);
  canvas.line(cx, cy + 0.5f * d, cx + layout.px(5), cy - 0.5f * d, layout.px(1.6f), palette::kMuted);
}

void drawMenu(Canvas& canvas, Font& font, const Layout& layout, const ViewState& state) {
  const Rect m = layout.menu(kFactoryPresetCount);
  const float radius = layout.px(8);
  // The shadow is the menu's rectangle moved right and down and 2 base pixels taller, painted
  // first so that only its rim shows.
  canvas.fillRoundRect({m.x0 + layout.px(2), m.y0 + layout.px(4), m.x1 + layout.px(2), m.y1 + layout.px(6)},
                       radius, palette::kShadow, 120);
  canvas.fillRoundRect(m, radius, palette::kMenu);
  canvas.strokeRoundRect(m, radius, layout.px(1), palette::kPanelEdge);
  // With no matching preset this is -1, which equals no index, so no row is marked.
  const int32_t current = matchingPreset(state.parameterValues());
  for (int32_t i = 0; i < kFactoryPresetCount; ++i) {
    const Rect r = layout.menuItem(i);
    if (state.menuHover == i) canvas.fillRoundRect(r, layout.px(5), palette::kMenuHover);
    if (current == i) canvas.fillCircle(r.x0 + layout.px(12), r.y0 + layout.px(15), layout.px(3), palette::kAccent);
    font.draw(canvas, r.x0 + layout.px(24), r.y0 + layout.px(19), kFactoryPresets[i].name, layout.px(13),
              current == i ? palette::kAccentSoft : palette::kText);
    font.draw(canvas, r.x0 + layout.px(24), r.y0 + layout.px(34), kFactoryPresets[i].description, layout.px(10.5f),
              palette::kMuted);
  }
}

}  // namespace

std::string presetButtonText(const ViewState& state) {
  const int32_t match = matchingPreset(state.parameterValues());
  return match >= 0 ? std::string("Preset: ") + kFactoryPresets[match].name : "Factory presets";
}

// Takes the time of the first level at or under -75 dB, or picture.seconds if there is none, adds
// a tenth and rounds up to a listed length. A fall at 1.3 s gives 1.43 and so an axis of 1.5 s.
// Anything too long for the list gets 30 s.
double pictureSeconds(const DecayPicture& picture) {
  const std::vector<float>& level = picture.broadband.levelDb;
  const double frameSeconds = static_cast<double>(picture.curveStep) / picture.rate;
  double end = picture.seconds;
  for (size_t i = 0; i < level.size(); ++i)
    if (level[i] <= -75.0f) {
      end = static_cast<double>(i) * frameSeconds;
      break;
    }
  constexpr double kLengths[] = {0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 5, 6, 8, 10, 15, 20, 30};
  for (double l : kLengths)
    if (end * 1.1 <= l) return l;
  return 30.0;
}

void drawEditor(Canvas& canvas, Font& font, const Layout& layout, const ViewState& state) {
  canvas.fillPixels(0, 0, canvas.width(), canvas.height(), palette::kBackground);
  // Each part only where the clip reaches it.
  if (canvas.touches(layout.header())) drawHeader(canvas, font, layout, state);
  if (canvas.touches(layout.controlsPanel())) drawControls(canvas, font, layout, state);
  if (canvas.touches(layout.picturePanel())) drawPicture(canvas, font, layout, state);
  // Must come last: the menu overlaps the header's lower edge and the panels.
  if (state.menuOpen) drawMenu(canvas, font, layout, state);
}

}  // namespace vantorelle::editor
