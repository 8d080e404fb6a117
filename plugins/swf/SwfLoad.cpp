/*
 * Turns the bytes of an SWF file into a SwfMovieData. LoadSwfMovie checks the signature, puts the
 * plain or inflated body into the movie, reads the header and hands the tags after it to a Walker.
 * Walk passes over them once in file order: placements and removals collect in the current frame
 * until ShowFrame closes it, and definitions go through Define into the character list and the
 * dictionary. A sprite's tags run through the same Walk with a timeline of their own. The budgets
 * are members of the Walker, so the main timeline and the sprites draw on the same ones.
 */
#include "plugins/swf/SwfLoad.h"

#include "plugins/swf/SwfFrameScript.h"
#include "plugins/swf/SwfInflate.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// Caps on what one movie may make, whatever its size: frames per timeline
// (more than a header can count), display-list changes, characters and path
// steps of all shapes, and sprite frames.
constexpr std::size_t kMaxFrames = 65536;
// This one budget of 524288 covers display-list changes, button records, sprite labels and the
// timeline ops of frame scripts.
constexpr std::size_t kMaxActions = std::size_t{1} << 19;
constexpr std::size_t kMaxCharacters = std::size_t{1} << 18;
constexpr std::size_t kMaxPathOps = std::size_t{1} << 22;
constexpr std::size_t kMaxSpriteFrames = std::size_t{1} << 20;
// Frames of all video streams.
constexpr std::size_t kMaxVideoFrames = std::size_t{1} << 20;
// Glyphs of all fonts, and glyphs and runs of all static text.
constexpr std::size_t kMaxGlyphs = std::size_t{1} << 21;
// Filters of all placements and button records.
constexpr std::size_t kMaxFilters = std::size_t{1} << 16;

enum TagCode : uint16_t {
    kEnd = 0,
    kShowFrame = 1,
    kDefineShape = 2,
    kFreeCharacter = 3,
    kPlaceObject = 4,
    kRemoveObject = 5,
    kDefineBits = 6,
    kDefineButton = 7,
    kJpegTables = 8,
    kSetBackgroundColor = 9,
    kDoAction = 12,
    kDefineFont = 10,
    kDefineText = 11,
    kDefineFontInfo = 13,
    kDefineBitsLossless = 20,
    kDefineButtonCxform = 23,
    kDefineBitsJpeg2 = 21,
    kDefineShape2 = 22,
    kPlaceObject2 = 26,
    kRemoveObject2 = 28,
    kDefineText2 = 33,
    kDefineButton2 = 34,
    kDefineShape3 = 32,
    kDefineBitsJpeg3 = 35,
    kDefineBitsLossless2 = 36,
    kDefineEditText = 37,
    kDefineSprite = 39,
    kFrameLabel = 43,
    kDefineMorphShape = 46,
    kDefineFont2 = 48,
    kDefineVideoStream = 60,
    kVideoFrame = 61,
    kDefineFontInfo2 = 62,
    kPlaceObject3 = 70,
    kDefineFont3 = 75,
    kDefineShape4 = 83,
    kDefineMorphShape2 = 84,
    kDefineScalingGrid = 78,
    kDefineBitsJpeg4 = 90,
};

// Serves one pass over one movie: the budgets only go down and are not refilled, and the movie is
// held by reference and must outlive the walker.
class Walker {
public:
    explicit Walker(SwfMovieData& movie) : m_movie(movie) {}

    // The null sprite is what tells Walk that it is on the main timeline.
    void WalkMain(SwfBytes tags) { Walk(tags, m_movie.frames, nullptr); }

private:
    // The main timeline's tags, or a sprite's (which gets its labels).
    void Walk(SwfBytes tags, SwfTimeline& timeline, SwfSprite* sprite);
    bool ReadAction(uint16_t code, SwfBytes body, SwfAction& action);
    void Define(uint16_t code, SwfBytes body, uint32_t position);
    void DefineSprite(uint16_t id, SwfBytes tags, uint32_t position);
    void DefineButton(uint16_t id, SwfByteReader& r, bool second, uint32_t position);
    void AddVideoFrame(SwfBytes body);
    SwfCharacter* NewCharacter(uint16_t id, uint32_t position);

    SwfMovieData& m_movie;
    // The character each id was last defined as, for the tags that add to it.
    std::unordered_map<uint16_t, SwfCharacter*> m_defined;
    // The body of the last JPEGTables tag. DefineBits takes it at the moment of its own
    // definition, so later tables do not change earlier pictures.
    SwfBytes m_jpegTables;
    // Counts the tags of the main timeline, including those that draw nothing, so that dictionary
    // entries, actions and frame ends can be ordered against each other.
    uint32_t m_position = 0;
    std::size_t m_actions = kMaxActions;
    std::size_t m_characters = kMaxCharacters;
    std::size_t m_pathOps = kMaxPathOps;
    std::size_t m_spriteFrames = kMaxSpriteFrames;
    std::size_t m_glyphs = kMaxGlyphs;
    std::size_t m_videoFrames = kMaxVideoFrames;
    std::size_t m_filters = kMaxFilters;
};

// Must name the same codes as the cases of ReadAction: a code listed only here would end in its
// default and be dropped, and one listed only there would never reach it.
bool IsControlTag(uint16_t code)
{
    return code == kPlaceObject || code == kPlaceObject2 || code == kPlaceObject3 || code == kRemoveObject ||
           code == kRemoveObject2 || code == kSetBackgroundColor;
}

// Fields follow one another without marks, so even those of no use here are read, in the tag's own
// order. False means that the body was too short or its filter list could not be read; Walk then
// drops the action.
bool Walker::ReadAction(uint16_t code, SwfBytes body, SwfAction& action)
{
    SwfByteReader r(body);
    SwfPlace& p = action.place;
    switch (code) {
    case kSetBackgroundColor:
        action.kind = SwfAction::Kind::Background;
        action.colour = ReadRgb(r);
        return r.ok();
    // The depth alone says what is removed, but the id before it has to be read past.
    case kRemoveObject:
        action.kind = SwfAction::Kind::Remove;
        r.u16();  // character id
        action.depth = r.u16();
        return r.ok();
    case kRemoveObject2:
        action.kind = SwfAction::Kind::Remove;
        action.depth = r.u16();
        return r.ok();
    case kPlaceObject:
        action.kind = SwfAction::Kind::Place;
        p.hasCharacter = true;
        p.characterId = r.u16();
        p.depth = r.u16();
        p.hasMatrix = true;
        p.matrix = ReadMatrix(r);
        // No flag announces the colour transform in this oldest form; bytes left after the matrix
        // are the only sign of it.
        if (r.ok() && r.remaining() > 0) {
            p.hasCxform = true;
            p.cxform = ReadCxform(r, false);
        }
        return r.ok();
    case kPlaceObject2:
    case kPlaceObject3: {
        action.kind = SwfAction::Kind::Place;
        // Flags 0x06 put a character with a matrix at the depth, while 0x05 sets move and a matrix
        // but no character, leaving characterId unset.
        const uint8_t flags = r.u8();
        const uint8_t flags2 = code == kPlaceObject3 ? r.u8() : 0;
        p.depth = r.u16();
        p.move = (flags & 0x01) != 0;
        p.hasCharacter = (flags & 0x02) != 0;
        // If this name were left unread, its bytes would be taken for the character id and all
        // later fields would shift.
        if (code == kPlaceObject3 && ((flags2 & 0x08) != 0 || ((flags2 & 0x10) != 0 && p.hasCharacter)))
            r.skipText();  // class name
        if (p.hasCharacter)
            p.characterId = r.u16();
        if (flags & 0x04) {
            p.hasMatrix = true;
            p.matrix = ReadMatrix(r);
        }
        if (flags & 0x08) {
            p.hasCxform = true;
            p.cxform = ReadCxform(r, true);
        }
        if (flags & 0x10) {
            p.hasRatio = true;
            p.ratio = r.u16();
        }
        if (flags & 0x20)
            r.skipText();  // name
        if (flags & 0x40) {
            p.hasClipDepth = true;
            p.clipDepth = r.u16();
        }
        // These fields come in the order filters, blend mode, cache, visibility, background. A
        // filter list that fails gives up the whole placement, as the start of what follows it is
        // then unknown.
        if (code == kPlaceObject3) {
            if (flags2 & 0x01) {
                p.hasFilters = true;
                if (!ReadSwfFilterList(r, m_filters, p.filters))
                    return false;
            }
            if (flags2 & 0x02) {
                p.hasBlendMode = true;
                p.blendMode = ToBlendMode(r.u8());
            }
            if (flags2 & 0x04)
                r.u8();  // cached as a bitmap: drawn the same
            if (flags2 & 0x20) {
                p.hasVisible = true;
                p.visible = r.u8() != 0;
            }
            if (flags2 & 0x40) {
                p.hasOpaqueBackground = true;
                p.opaqueBackground = ReadRgba(r);
            }
        }
        // Clip actions are not run.
        return r.ok();
    }
    default:
        return false;
    }
}

// Makes an empty character and enters it under its id. Callers do this before they parse, so a
// failed parse still replaces the id's former meaning. Null means the character budget is spent;
// the tag is then ignored and the id keeps what it had.
SwfCharacter* Walker::NewCharacter(uint16_t id, uint32_t position)
{
    if (m_characters == 0)
        return nullptr;
    --m_characters;
    // The dictionary and m_defined both keep this address, so the container must not move its
    // elements as it grows.
    SwfCharacter& character = m_movie.characters.emplace_back();
    m_movie.dictionary.Define(id, position, &character);
    // A redefined id points to the new character from here on; the older one stays in the movie's
    // list.
    m_defined[id] = &character;
    return &character;
}

// Handles the tags that define a character or add to one. Those that add look the id up in
// m_defined and do nothing when it is absent or of another kind.
void Walker::Define(uint16_t code, SwfBytes body, uint32_t position)
{
    SwfByteReader r(body);
    // This tag carries no id, so it has to be caught before one is read from its first two bytes.
    if (code == kJpegTables) {
        m_jpegTables = body;
        return;
    }
    const uint16_t id = r.u16();
    if (!r.ok())
        return;
    switch (code) {
    case kFreeCharacter:
        m_movie.dictionary.Free(id, position);
        // Later tags that add to this id now find nothing. The character itself stays in the
        // movie, and the dictionary learns the position at which the id was freed.
        m_defined.erase(id);
        return;
    case kDefineScalingGrid:
        if (auto it = m_defined.find(id); it != m_defined.end()) {
            const SwfRect grid = ReadRect(r);
            // Stored only once read in full, so a cut tag leaves the character's grid as it was.
            if (r.ok())
                it->second->scalingGrid = grid;
        }
        return;
    case kDefineShape:
    case kDefineShape2:
    case kDefineShape3:
    case kDefineShape4: {
        const int version = code == kDefineShape ? 1 : code == kDefineShape2 ? 2 : code == kDefineShape3 ? 3 : 4;
        SwfCharacter* character = NewCharacter(id, position);
        if (character == nullptr)
            return;
        // A damaged shape stays defined as nothing, so that it draws nothing
        // rather than what the id meant before.
        if (auto shape = ParseSwfShape(r.rest(), version, m_pathOps))
            character->def = std::move(*shape);
        return;
    }
    case kDefineBits:
    case kDefineBitsJpeg2:
    case kDefineBitsJpeg3:
    case kDefineBitsJpeg4:
    case kDefineBitsLossless:
    case kDefineBitsLossless2: {
        SwfCharacter* character = NewCharacter(id, position);
        if (character == nullptr)
            return;
        // Nothing is decoded here: the definition records which form the data has, together with
        // the bytes after the id.
        SwfBitmapDef bitmap;
        bitmap.kind = code == kDefineBits            ? SwfBitmapDef::Kind::Jpeg
                    : code == kDefineBitsJpeg2       ? SwfBitmapDef::Kind::Jpeg2
                    : code == kDefineBitsJpeg3       ? SwfBitmapDef::Kind::Jpeg3
                    : code == kDefineBitsJpeg4       ? SwfBitmapDef::Kind::Jpeg4
                    : code == kDefineBitsLossless    ? SwfBitmapDef::Kind::Lossless
                                                     : SwfBitmapDef::Kind::Lossless2;
        bitmap.data = r.rest();
        if (code == kDefineBits)
            bitmap.tables = m_jpegTables;
        character->def = bitmap;
        return;
    }
    case kDefineMorphShape:
    case kDefineMorphShape2: {
        SwfCharacter* character = NewCharacter(id, position);
        if (character == nullptr)
            return;
        if (auto morph = ParseSwfMorphShape(r.rest(), code == kDefineMorphShape ? 1 : 2, m_pathOps))
            character->def = std::move(*morph);
        return;
    }
    case kDefineButton:
    case kDefineButton2:
        DefineButton(id, r, code == kDefineButton2, position);
        return;
    case kDefineButtonCxform:
        // DefineButton stores a button as a sprite with one frame, so the transform is set on the
        // placements of that frame, replacing any they had. The button has to be defined before
        // this tag.
        if (auto it = m_defined.find(id); it != m_defined.end()) {
            auto* button = std::get_if<SwfSprite>(&it->second->def);
            const SwfCxform cxform = ReadCxform(r, false);
            if (button == nullptr || !r.ok() || button->frames.empty())
                return;
            for (SwfAction& action : button->frames.front().actions) {
                action.place.hasCxform = true;
                action.place.cxform = cxform;
            }
        }
        return;
    case kDefineFont:
    case kDefineFont2:
    case kDefineFont3: {
        SwfCharacter* character = NewCharacter(id, position);
        if (character == nullptr)
            return;
        // Glyph outlines draw on the same path budget as shapes, and the glyph budget is shared
        // with static text.
        const int version = code == kDefineFont ? 1 : code == kDefineFont2 ? 2 : 3;
        if (auto font = ParseSwfFont(r.rest(), version, m_pathOps, m_glyphs))
            character->def = std::move(*font);
        return;
    }
    case kDefineFontInfo:
    case kDefineFontInfo2:
        // Font info only adds to a font already parsed; if the font tag was damaged, the character
        // holds no SwfFont and the info is dropped.
        if (auto it = m_defined.find(id); it != m_defined.end()) {
            if (auto* font = std::get_if<SwfFont>(&it->second->def))
                AddSwfFontInfo(*font, r.rest(), code == kDefineFontInfo2);
        }
        return;
    case kDefineText:
    case kDefineText2: {
        SwfCharacter* character = NewCharacter(id, position);
        if (character == nullptr)
            return;
        // The position goes along with the dictionary because an id can be freed and defined anew
        // within a file, so it means something only at a given place.
        if (auto text = ParseSwfText(r.rest(), code == kDefineText ? 1 : 2, m_movie.dictionary, position, m_glyphs))
            character->def = std::move(*text);
        return;
    }
    case kDefineEditText: {
        SwfCharacter* character = NewCharacter(id, position);
        if (character == nullptr)
            return;
        if (auto field = ParseSwfEditText(r.rest(), m_movie.dictionary, position))
            character->def = std::move(*field);
        return;
    }
    case kDefineVideoStream: {
        SwfCharacter* character = NewCharacter(id, position);
        if (character == nullptr)
            return;
        SwfVideoStream stream;
        stream.frameCount = r.u16();
        stream.width = r.u16();
        stream.height = r.u16();
        const uint8_t flags = r.u8();
        // Flags 0x05 give a deblocking value of 2 and smoothing on.
        stream.deblocking = static_cast<uint8_t>((flags >> 1) & 7);
        stream.smoothing = (flags & 1) != 0;
        stream.codec = r.u8();
        // When a side is 0 or the header is cut, no stream is stored, and AddVideoFrame then
        // discards the frames sent to this id.
        if (r.ok() && stream.width > 0 && stream.height > 0)
            character->def = std::move(stream);
        return;
    }
    case kDefineSprite:
        r.u16();  // the frame count it claims; its ShowFrame tags count
        DefineSprite(id, r.rest(), position);
        return;
    default:
        return;  // sounds and the rest draw nothing
    }
}

// A button is drawn in its up state: its up records become the one frame of
// a sprite, each placed at its depth with its matrix and colour transform.
void Walker::DefineButton(uint16_t id, SwfByteReader& r, bool second, uint32_t position)
{
    // Entered before the records are read: each early return below leaves a button without a
    // definition, not one with only some of its records.
    SwfCharacter* character = NewCharacter(id, position);
    if (character == nullptr)
        return;
    // The second form has three bytes between the id and the records; reading them as a record
    // would put everything after them out of step.
    if (second) {
        r.u8();   // track as menu
        r.u16();  // offset of the actions
    }
    SwfFrame frame;
    for (;;) {
        const uint8_t flags = r.u8();
        if (!r.ok())
            return;  // damaged: the button draws nothing
        // A zero flags byte closes the list. A list that ends without it counts as damaged, since
        // the next read fails.
        if (flags == 0)
            break;
        SwfAction action;
        SwfPlace& place = action.place;
        place.hasCharacter = true;
        place.characterId = r.u16();
        place.depth = r.u16();
        place.hasMatrix = true;
        place.matrix = ReadMatrix(r);
        // Only records of the second form carry a colour transform, filters and a blend mode;
        // those of the first get their transform from a DefineButtonCxform tag, if there is one.
        if (second) {
            place.hasCxform = true;
            place.cxform = ReadCxform(r, true);
            if ((flags & 0x10) != 0) {
                place.hasFilters = true;
                if (!ReadSwfFilterList(r, m_filters, place.filters))
                    return;
            }
            if ((flags & 0x20) != 0) {
                place.hasBlendMode = true;
                place.blendMode = ToBlendMode(r.u8());
            }
        }
        if (!r.ok())
            return;
        // Tested only after the record has been read whole, so that the reader stands at the next
        // one. Flags 0x09 are kept for their lowest bit, while 0x08 is passed over.
        if ((flags & 0x01) == 0)
            continue;  // over, down and hit states are not shown
        // With the budget spent the whole button is given up, including the records already
        // gathered.
        if (m_actions == 0)
            return;
        --m_actions;
        frame.actions.push_back(action);
    }
    SwfSprite button;
    button.frames.push_back(std::move(frame));
    character->def = std::move(button);
}

// A frame of a video stream defined before it, stored under its number.
void Walker::AddVideoFrame(SwfBytes body)
{
    SwfByteReader r(body);
    const uint16_t id = r.u16();
    const uint16_t frame = r.u16();
    const auto it = m_defined.find(id);
    if (!r.ok() || it == m_defined.end())
        return;
    // Null when the id is some other kind of character or its stream header was refused.
    auto* stream = std::get_if<SwfVideoStream>(&it->second->def);
    if (stream == nullptr)
        return;
    if (frame >= stream->frames.size()) {
        // With 2 frames held and number 5 arriving, 4 are added, making 6; numbers 2 to 4 stay
        // empty until their own tags come. The gap counts against the budget too, so a few high
        // numbers cannot allocate without limit.
        const std::size_t grow = frame + 1 - stream->frames.size();
        if (grow > m_videoFrames)
            return;
        m_videoFrames -= grow;
        stream->frames.resize(frame + 1);
    }
    // A number sent twice keeps the later data.
    stream->frames[frame] = r.rest();
}

// Walks the sprite's tags into a local sprite and moves it into the character at the end. The
// recursion stops at one level, because Walk passes definitions on only for the main timeline.
void Walker::DefineSprite(uint16_t id, SwfBytes tags, uint32_t position)
{
    SwfCharacter* character = NewCharacter(id, position);
    if (character == nullptr)
        return;
    SwfSprite sprite;
    Walk(tags, sprite.frames, &sprite);
    character->def = std::move(sprite);
}

// Splits the tags into records and deals them out by code. What comes after the last ShowFrame is
// never closed into a frame and so is dropped; frames finished before damage or an exhausted frame
// budget are kept.
void Walker::Walk(SwfBytes tags, SwfTimeline& timeline, SwfSprite* sprite)
{
    const bool main = sprite == nullptr;
    SwfByteReader r(tags);
    SwfFrame frame;
    while (r.remaining() >= 2) {
        const uint16_t head = r.u16();
        // The upper 10 bits are the code, the lower 6 the length: 0x0243 is code 9 with 3 bytes. A
        // length of 0x3F means that the real one follows in 32 bits.
        const uint16_t code = static_cast<uint16_t>(head >> 6);
        uint32_t length = head & 0x3F;
        if (length == 0x3F)
            length = r.u32();
        if (!r.ok() || length > r.remaining())
            break;  // a tag that runs past the end: the walk cannot go on
        // Taking the body moves the reader past the tag whatever the handler does with it, so a
        // handler that stops early cannot upset the walk.
        const SwfBytes body = r.take(length);
        // Tags inside a sprite do not advance the count and carry position 0; the sprite as a
        // whole has the position of its DefineSprite tag.
        const uint32_t position = main ? m_position++ : 0;
        if (code == kEnd)
            break;
        if (code == kShowFrame) {
            if (!main) {
                if (m_spriteFrames == 0)
                    break;
                --m_spriteFrames;
            }
            // On the main timeline this is the ShowFrame tag's own position, higher than that of
            // any action in the frame.
            frame.endPosition = position;
            timeline.push_back(std::move(frame));
            // A moved-from frame has no defined content, so the next one starts from a fresh
            // object.
            frame = SwfFrame{};
            if (timeline.size() >= kMaxFrames)
                break;
            continue;
        }
        if (IsControlTag(code)) {
            SwfAction action;
            action.position = position;
            // Only an action that was read in full is charged; once the budget is 0, the tag is
            // not even parsed.
            if (m_actions > 0 && ReadAction(code, body, action)) {
                --m_actions;
                frame.actions.push_back(action);
            }
            continue;
        }
        // A sprite's actions move its own timeline as it plays; the main
        // timeline stands where the host puts it, so its own are not read.
        if (code == kDoAction) {
            // Ops are appended, so several DoAction tags in one frame add up in file order. The
            // script reader lowers m_actions itself for those it keeps.
            if (!main)
                ReadSwfFrameScript(body, m_actions, frame.script);
            continue;
        }
        if (code == kFrameLabel) {
            if (!main && m_actions > 0) {
                --m_actions;
                // The count of finished frames is the zero-based index of the one being built:
                // after 3 ShowFrame tags a label gets 3, the fourth frame.
                sprite->labels.push_back({SwfByteReader(body).text(), static_cast<uint32_t>(timeline.size())});
            }
            continue;
        }
        // A video's frames come with the frames of the timeline that shows it.
        if (code == kVideoFrame) {
            AddVideoFrame(body);
            continue;
        }
        // Definitions belong to the main timeline; a sprite holds none.
        if (main)
            Define(code, body, position);
    }
}

}  // namespace

// Only the signature, an inflated body that is not empty and the header decide the result; damage
// among the tags shortens the movie but still returns true. The movie is reset first, so after
// false it may be blank or partly filled.
bool LoadSwfMovie(std::vector<uint8_t> file, SwfMovieData& movie)
{
    movie = SwfMovieData{};
    if (file.size() < 8 || file[1] != 'W' || file[2] != 'S' || (file[0] != 'F' && file[0] != 'C'))
        return false;
    const uint32_t fileLength = uint32_t{file[4]} | (uint32_t{file[5]} << 8) | (uint32_t{file[6]} << 16) |
                                (uint32_t{file[7]} << 24);
    // The plain form goes by the actual size of the file; the length in its header is not
    // consulted.
    if (file[0] == 'F') {
        file.erase(file.begin(), file.begin() + 8);
        if (file.size() > kMaxSwfBodyBytes)
            file.resize(kMaxSwfBodyBytes);
        movie.body = std::move(file);
    } else {
        // The body ends where the header's length says, and never past the cap.
        const std::size_t cap = std::min<std::size_t>(fileLength >= 8 ? fileLength - 8 : 0, kMaxSwfBodyBytes);
        // A header length of 1008 gives a cap of 1000, as it counts the 8 bytes before the body.
        // Below 8 the cap is 0, the body stays empty and the load fails.
        InflateCapped(SwfBytes(file).subspan(8), cap, movie.body);  // a damaged stream keeps what came first
        // Swapping with an empty vector gives the compressed bytes back before the walk; clear()
        // would keep the memory.
        std::vector<uint8_t>().swap(file);
        if (movie.body.empty())
            return false;
    }
    // Reads the body in place, so movie.body must not be changed or resized from here on.
    SwfByteReader r(movie.body);
    movie.stage = ReadRect(r);
    movie.frameRate = r.u16();
    movie.headerFrameCount = r.u16();
    if (!r.ok())
        return false;
    Walker walker(movie);
    walker.WalkMain(r.rest());
    return true;
}
