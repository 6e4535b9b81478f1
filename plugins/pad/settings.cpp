// ZelkoraPAD.ini: the device of each port (section "Urzadzenia") and, per
// device, its flags and the mapping of each controller input ("Przypis_").
#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "pad.h"

namespace PadPlugin {

// Ties controller ports to DirectInput devices through text in the settings file, and turns each
// device's stored mapping names into live mappings. GUIDs link the two levels: LoadPortSettings
// reads a port's GUID text, ParseGuid turns it into a GUID, and GuidToString turns that back into
// the name of the device's section, where flags and mappings are looked up. LoadMapping matches
// the stored names against the record's object list, so that list must be filled before it runs.
RefString GuidToString(const GUID& g) {
    // The text takes 38 characters and the terminator, 39 bytes in all.
    char text[40];
    std::snprintf(text, sizeof text, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", (unsigned long)g.Data1,
                  unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

namespace {

// Exactly `digits` hexadecimal digits at text[pos].
bool Hex(const RefString& text, int32_t pos, int32_t digits, uint32_t* out) {
    uint32_t v = 0;
    for (int32_t i = 0; i < digits; ++i) {
        int32_t c = text.CharAt(pos + i);
        int32_t d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        // Each digit moves the value up four bits, so 1f gives 1 and then 0x1f; eight digits fill
        // the 32 bits exactly.
        v = v << 4 | uint32_t(d);
    }
    *out = v;
    return true;
}

IniSection* DeviceSection(const GUID& g) {
    int32_t i = g_Settings.FindSection(GuidToString(g));
    return i < 0 ? nullptr : g_Settings.SectionAt(i);
}

}  // namespace

// The length and the six punctuation marks are checked first, which fixes the digit positions used
// below. g is written only on success, so a failed parse leaves the caller's GUID as it was.
int32_t ParseGuid(const RefString& t, GUID* g) {
    if (t.Length() != 38 || t.CharAt(0) != '{' || t.CharAt(37) != '}' || t.CharAt(9) != '-' || t.CharAt(14) != '-' ||
        t.CharAt(19) != '-' || t.CharAt(24) != '-')
        return 0;
    uint32_t d1, d2, d3, b;
    if (!Hex(t, 1, 8, &d1) || !Hex(t, 10, 4, &d2) || !Hex(t, 15, 4, &d3)) return 0;
    GUID out;
    out.Data1 = d1;
    out.Data2 = WORD(d2);
    out.Data3 = WORD(d3);
    // Offsets of the byte pairs; the step from 22 to 25 passes over the dash at 24.
    static const int32_t kBytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int32_t i = 0; i < 8; ++i) {
        if (!Hex(t, kBytes[i], 2, &b)) return 0;
        out.Data4[i] = BYTE(b);
    }
    *g = out;
    return 1;
}

// A device without a section keeps the flags already in r, while a section without the key sets
// them to 0.
void LoadFlags(PadPort& r) {
    IniSection* s = DeviceSection(r.guid);
    if (!s) return;
    int32_t k = s->FindKey("Flagi");
    uint32_t flags = 0;
    if (k >= 0) {
        RefString v = s->EntryAt(k)->value.Trim();
        int32_t iv = 0;
        // Hexadecimal with the prefix, decimal without: 0x6 and 6 both select digital triggers and
        // force feedback.
        if (v.Left(2).CompareCStr("0x", 0) == 0) Text::ParseHex(v.Mid(2, v.Length() - 2), &flags);
        else if (Text::ParseInt(v, &iv) == 0) flags = uint32_t(iv);
    }
    r.flags = flags;
}

void LoadPortSettings(int32_t port) {
    PadPort& r = g_Ports[port];
    // Cleared first, so that every early return below leaves the port unconfigured.
    r.configured = 0;
    int32_t si = g_Settings.FindSection("Urzadzenia");
    if (si < 0) return;
    IniSection* s = g_Settings.SectionAt(si);
    int32_t k = s->FindKey(RefString("Port") + char('A' + port));
    if (k < 0) return;
    GUID g;
    if (!ParseGuid(s->EntryAt(k)->value, &g)) return;
    r.guid = g;
    r.configured = 1;
    // Must follow the GUID assignment, because the section is found through r.guid.
    LoadFlags(r);
}

RefString ObjectKeyName(const PadMapping& m) {
    uint32_t instance = (m.type >> 8) & 0xFFFF;
    char text[32];
    switch (m.type & 0xFF) {
        case KIND_AXIS: std::snprintf(text, sizeof text, "ABSAXIS_%u", instance); break;
        case 1: std::snprintf(text, sizeof text, "RELAXIS_%u", instance); break;
        case KIND_BUTTON: std::snprintf(text, sizeof text, "PSHBUTTON_%u", instance); break;
        case 8: std::snprintf(text, sizeof text, "TGLBUTTON_%u", instance); break;
        // The angle is written in whole degrees: 9000 on instance 0 gives POV_0_090, the form
        // LoadMapping reads.
        case KIND_POV: std::snprintf(text, sizeof text, "POV_%u_%03d", instance, m.angle / 100); break;
        default: return RefString();
    }
    return text;
}

void MapObject(PadPort& r, int32_t slot, int32_t i, int32_t angle) {
    PadMapping& m = r.mappings[slot];
    const PadObject* o = r.Object(i);
    m.index = i;
    // Drops the top byte, which holds attribute flags in DirectInput object types, and keeps kind
    // and instance.
    m.type = o->type & 0x00FFFFFF;
    m.angle = angle;
    if (o->type & KIND_AXIS) {
        m.deadZone = o->deadZone;
        m.saturation = o->saturation;
        m.minimum = o->minimum;
        m.maximum = o->maximum;
    }
    // The name is built from type and angle, so both must be set by now.
    m.name = ObjectKeyName(m);
}

void LoadMapping(PadPort& r) {
    ClearMappings(r);
    IniSection* s = DeviceSection(r.guid);
    if (!s) return;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        int32_t k = s->FindKey("Przypis_" + Text::FormatInt(slot));
        if (k < 0) continue;
        RefString v = s->EntryAt(k)->value;
        int32_t n = v.Length();
        uint32_t kind = 0, instance = 0;
        int32_t angle = 0;
        auto digit = [&](int32_t i) { return v.CharAt(i) >= '0' && v.CharAt(i) <= '9'; };
        if (n == 9 && v.Left(8).CompareCStr("ABSAXIS_", 0) == 0 && digit(8)) {
            kind = KIND_AXIS;
            instance = uint32_t(v.CharAt(8) - '0');
        } else if ((n == 11 || n == 12) && v.Left(10).CompareCStr("PSHBUTTON_", 0) == 0 && digit(10) &&
                   (n == 11 || digit(11))) {
            kind = KIND_BUTTON;
            instance = uint32_t(v.CharAt(10) - '0');
            if (n == 12) instance = instance * 10 + uint32_t(v.CharAt(11) - '0');
        } else if (n == 9 && v.Left(4).CompareCStr("POV_", 0) == 0 && v.CharAt(5) == '_' && digit(4) && digit(6) &&
                   digit(7) && digit(8)) {
            kind = KIND_POV;
            instance = uint32_t(v.CharAt(4) - '0');
            // Three digits of degrees become hundredths: 090 gives 90 and is stored as 9000.
            angle = ((v.CharAt(6) - '0') * 100 + (v.CharAt(7) - '0') * 10 + (v.CharAt(8) - '0')) * 100;
        } else {
            // Text of another shape leaves the slot as ClearMappings set it, as does a name with
            // no matching object.
            continue;
        }
        // The last object of that kind and instance wins.
        int32_t found = -1;
        for (int32_t i = 0; i < r.objects.Count(); ++i) {
            const PadObject* o = r.Object(i);
            if ((o->type & kind) && ((o->type >> 8) & 0xFFFF) == instance) found = i;
        }
        if (found < 0) continue;
        MapObject(r, slot, found, angle);
        r.mappings[slot].name = ObjectKeyName(r.mappings[slot]);
    }
}

}  // namespace PadPlugin
