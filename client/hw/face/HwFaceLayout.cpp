/*
 * Turns a unit's controls.json text into a FaceLayout. parse chooses the form by the root's
 * "format": empty means the legacy form, which is noted and still read when its version is not 1;
 * formatTag means the tagged form; any other value is rejected. Both forms pass through
 * readControls, which builds one ControlSpec per entry with a per-form reader. The tagged form
 * also resolves each control's binding from the supplied map and reads the art, brand zones,
 * badges and shared strips. Problems are collected as text rather than stopping the read, and
 * validate then checks every spec against the unit's parameter ids.
 */
#include "HwFaceLayout.h"

#include <algorithm>
#include <limits>

namespace tallowfen::hw
{

namespace
{

    bool isNumber (const juce::var& v)
    {
        // A boolean is not a number here, so true never reads as 1.
        return v.isInt() || v.isInt64() || v.isDouble();
    }

    // juce::var counts an array as an object too.
    bool isObject (const juce::var& v)
    {
        return v.getDynamicObject() != nullptr;
    }

    // Only a JSON number counts; a numeric text or a boolean gives the default.
    float num (const juce::var& object, const juce::Identifier& key, float fallback)
    {
        const auto& v = object[key];
        return isNumber (v) ? (float) (double) v : fallback;
    }

    // An integer field takes the number truncated; one beyond the integer range is held at its edge
    // rather than overflowing the conversion.
    int32_t whole (const juce::var& object, const juce::Identifier& key, int32_t fallback)
    {
        const auto& v = object[key];
        if (! isNumber (v))
            return fallback;
        // Example: 3.9 gives 3, -3.9 gives -3, and 1e12 gives the int32 maximum.
        return (int32_t) juce::jlimit ((double) std::numeric_limits<int32_t>::min(), (double) std::numeric_limits<int32_t>::max(), (double) v);
    }

    juce::String text (const juce::var& object, const juce::Identifier& key, const juce::String& fallback = {})
    {
        // A present key of any type is read as text; only a missing key gives the fallback.
        return object.hasProperty (key) ? object[key].toString() : fallback;
    }

    float entry (const juce::Array<juce::var>& a, int i)
    {
        // A non-number entry reads as 0, so its neighbours keep their indices.
        return isNumber (a.getReference (i)) ? (float) (double) a.getReference (i) : 0.0f;
    }

    juce::Point<float> pointOf (const juce::var& object, const juce::Identifier& key)
    {
        const auto* a = object[key].getArray();
        // A missing array, or one with fewer than two entries, gives (0, 0); extra entries are
        // ignored.
        if (a == nullptr || a->size() < 2)
            return {};
        return { entry (*a, 0), entry (*a, 1) };
    }

    juce::Rectangle<float> rectOf (const juce::var& object, const juce::Identifier& key)
    {
        const auto* a = object[key].getArray();
        // Fewer than four entries give an empty rectangle at the origin.
        if (a == nullptr || a->size() < 4)
            return {};
        return { entry (*a, 0), entry (*a, 1), entry (*a, 2), entry (*a, 3) };
    }

    juce::Array<float> numbersOf (const juce::var& object, const juce::Identifier& key)
    {
        juce::Array<float> out;
        if (const auto* a = object[key].getArray())
            for (int i = 0; i < a->size(); ++i)
                out.add (entry (*a, i));
        return out;
    }

    juce::StringArray textsOf (const juce::var& object, const juce::Identifier& key)
    {
        juce::StringArray out;
        if (const auto* a = object[key].getArray())
            for (const auto& v : *a)
                out.add (v.toString());
        return out;
    }

    // "#222326" and "222326" both give that colour, fully opaque.
    juce::Colour colourOf (const juce::String& s)
    {
        return juce::Colour::fromString ("ff" + s.trimCharactersAtStart ("#"));
    }

    // A value that is not an object, such as a strip name with no entry, gives a default Strip.
    ControlSpec::Strip stripOf (const juce::var& v)
    {
        ControlSpec::Strip s;
        if (! isObject (v))
            return s;
        s.image = text (v, "image");
        s.count = whole (v, "count", 0);
        const auto frame = pointOf (v, "frame_size");
        s.frameW = frame.x;
        s.frameH = frame.y;
        const auto rect = rectOf (v, "rect");
        // An explicit "position" overrides the origin of "rect", while "rect" still gives the draw
        // size.
        const auto pos = v.hasProperty ("position") ? pointOf (v, "position") : rect.getPosition();
        s.posX = pos.x;
        s.posY = pos.y;
        // A draw size that is missing or not positive falls back to the frame size.
        s.drawW = rect.getWidth() > 0.0f ? rect.getWidth() : s.frameW;
        s.drawH = rect.getHeight() > 0.0f ? rect.getHeight() : s.frameH;
        const auto centre = pointOf (v, "centre_in_frame");
        s.centreX = centre.x;
        s.centreY = centre.y;
        s.angleFirst = num (v, "angle_first", 0.0f);
        s.angleLast = num (v, "angle_last", 0.0f);
        // Only "vertical", or no layout key, stacks the frames; any other text lays them side by
        // side.
        s.horizontal = text (v, "layout", "vertical") != "vertical";
        return s;
    }

    FaceLayout::Badge badgeOf (const juce::var& v)
    {
        FaceLayout::Badge b;
        b.id = text (v, "id");
        b.kind = text (v, "kind");
        b.align = text (v, "align", "left");
        b.valign = text (v, "valign");
        b.text = text (v, "text");
        b.font = text (v, "font");
        b.taglineText = text (v, "tagline_text");
        b.textValue = text (v, "text_value");
        b.direction = text (v, "direction", "down");
        const auto& tagline = v["tagline"];
        // A JSON boolean is stored as the text "true" or "false"; any other present value keeps
        // its own text.
        if (tagline.isBool())
            b.tagline = (bool) tagline ? "true" : "false";
        else if (v.hasProperty ("tagline"))
            b.tagline = tagline.toString();
        // These fractions, the spacing and the opacity read -1 when they are missing or not
        // numbers.
        b.wordmarkFrac = num (v, "wordmark_frac", -1.0f);
        b.nameFrac = num (v, "name_frac", -1.0f);
        b.textFrac = num (v, "text_frac", -1.0f);
        b.descFrac = num (v, "desc_frac", -1.0f);
        b.spacing = num (v, "spacing", -1.0f);
        b.opacity = num (v, "opacity", -1.0f);
        const auto ink = text (v, "ink", "#E6E7E8");
        // "auto" is flagged here, apart from the parsed colour.
        b.inkAuto = ink == "auto";
        b.ink = colourOf (ink);
        b.rect = rectOf (v, "rect");
        return b;
    }

    // Pairs compare by their first member, then their second: ascending value, then angle.
    void sortByValueThenAngle (juce::Array<std::pair<float, float>>& pairs)
    {
        std::sort (pairs.begin(), pairs.end());
    }

    juce::String prefix (const ControlSpec& spec)
    {
        return "control \"" + spec.id + "\"";
    }

    juce::String unknownType (const juce::String& id, const juce::String& type)
    {
        return "control \"" + id + "\": unknown type \"" + type + "\"";
    }

    // Rest angle of knobs and meters.
    void readRestAngle (ControlSpec& spec, const juce::var& c)
    {
        spec.angleDefault = num (c, "angle_default", 0.0f);
        // Kept apart from the value, so that an explicit 0 can be told from a missing key.
        spec.hasAngleDefault = c.hasProperty ("angle_default");
    }

    void readKnob (ControlSpec& spec, const juce::var& c, const juce::var& root)
    {
        spec.kind = ControlSpec::knob;
        spec.minAngle = num (c, "angle_min", -135.0f);
        spec.maxAngle = num (c, "angle_max", 135.0f);
        readRestAngle (spec, c);
        // "strip_kind", once present, wins even when empty; the name is looked up in the root's
        // shared "strips" object.
        const auto stripName = c.hasProperty ("strip_kind") ? text (c, "strip_kind") : text (c, "strip");
        if (const auto* strips = root["strips"].getDynamicObject(); strips != nullptr && stripName.isNotEmpty())
            spec.strip = stripOf (strips->getProperty (stripName));

        if (const auto* scale = c["scale"].getArray(); scale != nullptr && scale->size() >= 2)
        {
            // The labels come from the first and last scale entries, whatever their values.
            spec.labels.add (scale->getFirst()["label"].toString());
            spec.labels.add (scale->getLast()["label"].toString());
            juce::Array<std::pair<float, float>> points;
            for (const auto& p : *scale)
                if (p.hasProperty ("value") && p.hasProperty ("angle"))
                    points.add ({ num (p, "value", 0.0f), num (p, "angle", 0.0f) });
            // Points count only when they have both a value and an angle; at least two such points
            // must be present, or scalePoints keeps its default.
            if (points.size() >= 2)
            {
                sortByValueThenAngle (points);
                spec.scalePoints = points;
            }
        }
        // A knob is placed by its strip or its circle.
        spec.bounds = {};
    }

    void readSwitch (ControlSpec& spec, const juce::var& c, int32_t bindingDefault)
    {
        spec.kind = text (c, "mech", "lever") == "rotate" ? ControlSpec::selector : ControlSpec::lever;
        spec.labels = textsOf (c, "states");
        // Fewer than three states give two positions: 0 or 1 states still make a two-way switch,
        // and 4 states make 4 positions.
        spec.positions = spec.labels.size() < 3 ? 2 : spec.labels.size();
        // The JSON "default" is read only while onValue is negative; otherwise the binding's
        // default is used.
        spec.defaultPosition = spec.onValue < 0.0f ? whole (c, "default", bindingDefault) : bindingDefault;
        spec.angles = numbersOf (c, "angles");
        if (spec.kind == ControlSpec::lever && spec.angles.isEmpty() && spec.positions == 2)
            spec.angles = { 0.0f, 180.0f }; // handle up, handle down
        spec.strip = stripOf (c["frames"]);
    }

    void readLamp (ControlSpec& spec, const juce::var& c, const juce::String& jsonParam, bool keepsParam)
    {
        spec.kind = ControlSpec::lamp;
        // The bypass parameter, or a JSON param of "power", makes the lamp show power; any other
        // lamp shows its own param.
        spec.source = (spec.param == bypassId || jsonParam == "power") ? juce::String ("power") : spec.param;
        if (c.hasProperty ("colour"))
            spec.colour = colourOf (c["colour"].toString());
        // A lamp shows its source; it is a control only when its binding says so.
        if (! keepsParam)
            spec.param = {};
        spec.strip = stripOf (c["frames"]);
        // This catches a "radius" given as zero or below; a missing one was already defaulted to
        // the same value.
        if (spec.r <= 0.0f)
            spec.r = 0.5f * std::max (spec.bounds.getWidth(), spec.bounds.getHeight());
    }

    void readMeter (ControlSpec& spec, const juce::var& c, int32_t bindingDefault)
    {
        spec.kind = ControlSpec::vu;
        // The bounds are copied into x, y, w and h before being cleared below, so meters are
        // placed and checked by those.
        spec.x = spec.bounds.getX();
        spec.y = spec.bounds.getY();
        spec.w = spec.bounds.getWidth();
        spec.h = spec.bounds.getHeight();
        const auto pivot = pointOf (c, "pivot");
        spec.pivotX = pivot.x;
        spec.pivotY = pivot.y;
        // Example: pivotY 200 with bounds at y 100 gives a needle of 97.
        spec.needle = (spec.pivotY - spec.bounds.getY()) * 0.97f;
        spec.minAngle = num (c, "angle_lo", -42.0f);
        spec.maxAngle = num (c, "angle_hi", 42.0f);
        readRestAngle (spec, c);
        if (const auto* marks = c["marks"].getArray())
        {
            for (const auto& m : *marks)
            {
                const auto label = m["label"].toString();
                // Marks whose labels contain '%' or are blank are skipped; the value is read from
                // the label's text, so "-10" gives -10.
                if (! label.containsChar ('%') && label.trim().isNotEmpty())
                    spec.marks.add ({ label.trim().getFloatValue(), num (m, "angle", 0.0f) });
            }
            sortByValueThenAngle (spec.marks);
        }
        spec.strip = stripOf (c["frames"]);
        spec.source = spec.param;
        // A meter reads its former param as a source and drives no parameter.
        spec.param = {};
        spec.defaultPosition = bindingDefault;
        spec.bounds = {};
    }

    // Reads the root's "controls" array in order: each entry starts a spec with its id, read fills
    // in the rest and says whether it knew the entry's type; an entry of an unknown type is noted
    // and left out. False, with the problem noted, when the root has no such array.
    template <typename Read>
    bool readControls (FaceLayout& layout, const juce::var& root, Read read)
    {
        const auto* controls = root["controls"].getArray();
        if (controls == nullptr)
        {
            layout.problems.add ("no controls array");
            return false;
        }

        for (const auto& c : *controls)
        {
            ControlSpec spec;
            spec.id = text (c, "id");
            // The spec is moved into the layout only when read accepts its type.
            if (read (spec, c))
                layout.controls.add (std::move (spec));
            else
                layout.problems.add (unknownType (spec.id, text (c, "type")));
        }
        return true;
    }

    // One entry of the tagged form's "controls" into spec (its id set); false for an unknown type.
    bool readTaggedControl (ControlSpec& spec, const juce::var& c, const juce::var& root, const std::map<juce::String, FaceSpec::Binding>& bindings)
    {
        spec.label = text (c, "label");
        const auto jsonParam = text (c, "param");
        const auto type = text (c, "type");
        const auto centre = pointOf (c, "centre");
        spec.cx = centre.x;
        spec.cy = centre.y;
        spec.bounds = rectOf (c, "bounds");
        // Without "radius", the radius is half the larger side of the bounds, or 0 when there are
        // none.
        spec.r = num (c, "radius", 0.5f * std::max (spec.bounds.getWidth(), spec.bounds.getHeight()));

        auto binding = bindings.find (spec.id);
        // A binding keyed by the control's id wins over one keyed by its JSON param.
        if (binding == bindings.end())
            binding = bindings.find (jsonParam);
        const bool bound = binding != bindings.end();
        int32_t bindingDefault = 0;
        bool lampKeepsParam = false;
        if (bound)
        {
            const auto& b = binding->second;
            // A bound control takes its param from the binding, even when that param is empty.
            spec.param = b.paramId;
            spec.invert = b.invert;
            spec.modes = b.modes;
            spec.onValue = b.onValue;
            spec.shiftParam = b.shiftParam;
            spec.bitMask = b.bitMask;
            bindingDefault = b.defaultPosition;
            lampKeepsParam = b.lampParam;
        }
        else
        {
            spec.param = jsonParam;
        }

        if (type == "knob")
            readKnob (spec, c, root);
        else if (type == "switch")
            readSwitch (spec, c, bindingDefault);
        else if (type == "lamp")
            readLamp (spec, c, jsonParam, lampKeepsParam);
        else if (type == "meter")
            readMeter (spec, c, bindingDefault);
        else
            return false;

        // For every kind but meters, a non-zero binding default replaces the position when the
        // JSON gives no "default".
        if (spec.kind != ControlSpec::vu && bindingDefault != 0 && ! c.hasProperty ("default"))
            spec.defaultPosition = bindingDefault;
        // A control is unbound when it has no param, either because its binding has none or
        // because the JSON named none. Meters and lamps are never unbound, and validate does not
        // ask an unbound control for a param.
        spec.unbound = (bound || jsonParam.isEmpty()) && spec.param.isEmpty()
                       && spec.kind != ControlSpec::vu && spec.kind != ControlSpec::lamp;
        return true;
    }

    void readArtPass (FaceLayout& layout, const juce::var& root, const std::map<juce::String, FaceSpec::Binding>& bindings)
    {
        const auto& image = root["image"];
        // The art file is "files.background", else the root's "art", else "art.png".
        layout.art = text (image["files"], "background", text (root, "art", "art.png"));
        layout.width = num (image, "width", 0.0f);
        layout.height = num (image, "height", 0.0f);
        // The scale is read from the leading number of its text, so "2x" gives 2; it is never
        // below 1.
        layout.scale = std::max (1.0f, text (image, "scale", "2x").getFloatValue());
        layout.panelMm = pointOf (root, "panel_mm");

        if (const auto* zones = root["brand_zones"].getArray())
            for (const auto& z : *zones)
                layout.zones.add ({ text (z, "id"), text (z, "was"), rectOf (z, "rect") });

        if (const auto* badges = root["badges"].getArray())
            for (const auto& b : *badges)
                if (b.hasProperty ("rect"))
                    layout.badges.add (badgeOf (b));

        // The result is not needed here; parse runs validate afterwards in either case.
        readControls (layout, root, [&] (ControlSpec& spec, const juce::var& c)
                      { return readTaggedControl (spec, c, root, bindings); });
    }

    // The legacy form names its kinds directly.
    const char* const legacyKinds[] = { "knob", "selector", "lever", "toggle", "vu", "lamp", "display" };

    // One entry of the legacy form's "controls" into spec (its id set); false for an unknown kind.
    bool readLegacyControl (ControlSpec& spec, const juce::var& c)
    {
        spec.param = text (c, "param");
        spec.label = text (c, "label");
        const auto type = text (c, "type");
        const auto* kind = std::find_if (std::begin (legacyKinds), std::end (legacyKinds), [&] (const char* k)
                                         { return type == k; });
        if (kind == std::end (legacyKinds))
            return false;
        // The index becomes the kind, so the order of legacyKinds must match the enumerators of
        // ControlSpec::Kind.
        spec.kind = (ControlSpec::Kind) (kind - std::begin (legacyKinds));
        const bool isVu = spec.kind == ControlSpec::vu;
        spec.cx = num (c, "cx", 0.0f);
        spec.cy = num (c, "cy", 0.0f);
        spec.r = num (c, "r", 0.0f);
        spec.x = num (c, "x", 0.0f);
        spec.y = num (c, "y", 0.0f);
        spec.w = num (c, "w", 0.0f);
        spec.h = num (c, "h", 0.0f);
        // Meters default to a ±48 degree sweep and the other kinds to ±135.
        spec.minAngle = num (c, "minAngle", isVu ? -48.0f : -135.0f);
        spec.maxAngle = num (c, "maxAngle", isVu ? 48.0f : 135.0f);
        spec.filmstrip = text (c, "filmstrip");
        spec.cap = text (c, "cap");
        spec.frames = whole (c, "frames", 0);
        spec.positions = whole (c, "positions", 2);
        // Only a JSON boolean true inverts the control.
        spec.invert = c["invert"].isBool() && (bool) c["invert"];
        spec.defaultPosition = whole (c, "default", 0);
        // The pivot defaults to the middle of the box, 95% of the way down; the needle defaults to
        // 85% of the height.
        spec.pivotX = num (c, "pivotX", spec.x + spec.w / 2.0f);
        spec.pivotY = num (c, "pivotY", spec.y + 0.95f * spec.h);
        spec.needle = num (c, "needle", 0.85f * spec.h);
        spec.source = text (c, "source");
        spec.refDbfs = num (c, "refDbfs", -18.0f);
        spec.angles = numbersOf (c, "angles");
        spec.labels = textsOf (c, "labels");
        spec.modes = textsOf (c, "modes");
        // More than one angle sets the position count, overriding "positions".
        if (spec.angles.size() > 1)
            spec.positions = spec.angles.size();
        return true;
    }

    void readLegacy (FaceLayout& layout, const juce::var& root, const juce::StringArray& paramIds)
    {
        layout.version = whole (root, "version", 0);
        // A wrong version is noted, but reading goes on.
        if (layout.version != 1)
            layout.problems.add ("version is " + juce::String (layout.version) + "; this layer reads version 1");

        const auto& art = root["art"];
        layout.art = text (art, "file", "art.png");
        layout.width = num (art, "width", 0.0f);
        layout.height = num (art, "height", 0.0f);
        layout.scale = num (art, "scale", 2.0f);

        // Validation runs only when a controls array was found.
        if (readControls (layout, root, readLegacyControl))
            layout.validate (paramIds);
    }
} // namespace

FaceLayout FaceLayout::parse (const juce::String& json,
                              const juce::StringArray& paramIds,
                              const std::map<juce::String, FaceSpec::Binding>& bindings)
{
    FaceLayout layout;
    juce::var root;
    const auto result = juce::JSON::parse (json, root);
    // Malformed JSON, or a root that is not an object, gives an empty layout with one problem.
    if (result.failed() || ! isObject (root))
    {
        layout.problems.add ("controls.json is not a JSON object: " + result.getErrorMessage());
        return layout;
    }

    layout.format = text (root, "format");
    if (layout.format.isEmpty())
    {
        readLegacy (layout, root, paramIds);
        return layout;
    }
    if (layout.format != formatTag)
    {
        layout.problems.add ("format is " + layout.format + "; this layer reads " + formatTag);
        return layout;
    }
    // The tagged form has no version key and counts as version 1.
    layout.version = 1;
    readArtPass (layout, root, bindings);
    layout.validate (paramIds);
    return layout;
}

void FaceLayout::validate (const juce::StringArray& paramIds)
{
    if (width <= 0.0f || height <= 0.0f || scale <= 0.0f)
        problems.add ("art needs a width, a height and a scale");

    juce::StringArray seen;
    for (const auto& spec : controls)
    {
        const auto p = prefix (spec);
        if (spec.id.isEmpty())
            problems.add ("a control has no id");
        // The comparison is case-sensitive; two controls without ids are each reported as missing
        // an id and as duplicates.
        if (seen.contains (spec.id, false))
            problems.add (p + ": id used twice");
        seen.add (spec.id);

        const bool isSwitch = spec.kind == ControlSpec::selector || spec.kind == ControlSpec::lever;
        const bool isControl = spec.kind == ControlSpec::knob || isSwitch || spec.kind == ControlSpec::toggle;
        const bool hasBounds = spec.bounds.getWidth() > 0.0f && spec.bounds.getHeight() > 0.0f;
        // Controls and lamps need either a radius or positive bounds.
        if ((isControl || spec.kind == ControlSpec::lamp) && spec.r <= 0.0f && ! hasBounds)
            problems.add (p + ": needs r > 0");
        // Meters and displays need a size unless a valid strip places them.
        if ((spec.kind == ControlSpec::vu || spec.kind == ControlSpec::display) && (spec.w <= 0.0f || spec.h <= 0.0f)
            && ! spec.strip.isValid())
            problems.add (p + ": needs w and h > 0");

        // Half a pixel of slack: layouts are measured off the art to a tenth of a pixel.
        constexpr float slack = 0.5f;
        const auto area = spec.artRect();
        // The art check is skipped when the width is unknown.
        if (width > 0.0f
            && (area.getX() < -slack || area.getY() < -slack || area.getRight() > width + slack
                || area.getBottom() > height + slack))
            problems.add (p + ": lies outside the art");

        if (isControl && spec.param.isEmpty() && ! spec.unbound)
            problems.add (p + ": names no param");
        // Params under viewPrefix are view properties and are not checked against the unit's
        // parameters.
        if (spec.param.isNotEmpty() && ! spec.param.startsWith (viewPrefix) && ! paramIds.contains (spec.param))
            problems.add (p + ": param \"" + spec.param + "\" is not a parameter of this unit (bind it in FaceSpec::bindings)");
        if (isSwitch && spec.positions <= 1)
            problems.add (p + ": a lever or selector needs two or more positions");
        if (spec.kind == ControlSpec::vu && spec.source.isEmpty())
            problems.add (p + ": a meter needs a source (bind it)");
    }
}

juce::StringArray FaceLayout::viewProperties() const
{
    juce::StringArray keys;

    for (const auto& spec : controls)
        for (const auto* binding : { &spec.param, &spec.source })
            if (binding->startsWith (viewPrefix))
                keys.addIfNotAlreadyThere (binding->substring (viewPrefix.length()));

    return keys;
}

const ControlSpec* FaceLayout::find (const juce::String& id) const
{
    // The first spec with the id wins; the pointer points into controls and is only good while
    // that array is unchanged.
    for (const auto& spec : controls)
        if (spec.id == id)
            return &spec;
    return nullptr;
}

} // namespace tallowfen::hw
