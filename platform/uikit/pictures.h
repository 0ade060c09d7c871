// Named pictures drawn at run time from the bundle's picture table (`pictures.table`): a glyph of the
// Material icon font on its own, in a circle or in a rounded square; translucent gradient bars laid over
// video; composed illustrations (background, shapes, a large glyph and the application's mark). Each entry
// keeps the size in points the pages are laid out by.
//
// One line per picture (or per family of pictures), fields split by blanks, a field with blanks quoted:
//   NAME WxH SHAPE [GLYPH] [key=value ...]
// SHAPE is `glyph`, `circle`, `round` (rounded square), `pill`, `callout` (a rounded box under a pointer in the
// middle of its top edge, the pointer a seventh of the height), `bar` (a gradient, `fill` at the top to `to` at
// the bottom), `scene` (an illustration) or `mark` (the application's mark). Keys: `ink` (the glyph's
// colour), `fill` and `to` (the shape's colour, a gradient's end), `ring` (an outline), `line` (its width in
// points), `arc=FROM..TO` (a circle's ring only between those degrees, clockwise from twelve o'clock: a gauge's
// segment), `disc` (the circle behind a scene's glyph), `sel` (the selected variant's colour), `text` (a
// caption), `turn` (degrees the glyph is turned), `scale` (the glyph's share of the shape; a scene's disc with
// `at`), `at=X,Y` (where the glyph, or a scene's disc, stands, as shares of the width and height: a picture
// that a page writes over keeps its subject clear of the texts), `knob=left|right` (a pill drawn as a switch
// with its knob off or on), `badge` (a second glyph cut out of a small disc of the ink at the glyph's lower
// right: a fan with a minus, a microphone with a stop; pictures without a caption), `badgesize` (the badge's
// diameter as a share of the glyph, 0.5 unless given), `radius` (a rounded square's corners; a chip's radius),
// `start` and `end` (where a bar's or scene's gradient leaves `fill` and reaches `to`, as shares of the height),
// `mark=1` (a scene carries the application's mark), `figure=phone|press|dial` (a scene's composition: a phone
// sending waves to the subject, a finger pressing the subject, a timer's dial whose middle is left for a count).
// A bare glyph given a `disc` stands on a chip: a disc a little larger than the glyph (or of `radius`), on a soft
// shadow, outlined by `ring`. Colours are #RGB, #RRGGBB or #RRGGBBAA.
// A NAME may hold one group in braces: a list of variants (`btn_{n,p}`, `icon-{en,zh-Hans,zh-Hant}`) or a
// numbered range (`r{1..42}`). A variant's state follows its token (n/N normal; h/H/p/P pressed; s/S
// selected; off/close/Close grey; disabled/unsupport faded) or is given after a colon (`{n,x:pressed}`).
// `text` and `turn` may give one value per variant (`text=Cloud|云存储|雲存儲`, `turn=0..180`).
#pragma once

#include <cairo.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

class UIImage;

namespace tv {

// The picture of that name drawn from the current bundle's table at `scale`, or nil when the table has
// none. Drawn when its pixels are first wanted (UIImage's picture drawn on first use), once per name and
// scale, and kept for the process (the table is read again when it changes on disk). Any thread.
std::shared_ptr<UIImage> tablePicture(const std::string& name, double scale);
// Every name the current bundle's table gives a picture, with families expanded.
std::vector<std::string> tablePictureNames();
// The table's lines that could not be read (an unknown shape, glyph or colour, a bad size), each with its
// line number; empty when the table is sound.
std::vector<std::string> tablePictureErrors();

// Records every name imageNamed: was asked for that has neither a file nor a table entry.
void setRecordsMissingPictures(bool on);
std::set<std::string> missingPictures();
void noteMissingPicture(const std::string& name);

// The code point of a Material icon by its name (as the font's style sheet spells it), or 0.
uint32_t materialIconCodePoint(const std::string& name);

}  // namespace tv
