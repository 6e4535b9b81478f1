// GD-ROM packet commands: status, mode, table of contents and sessions answered
// at once, CD_PLAY, CD_SEEK, CD_READ and GET_SCD deferred to the threading
// mode; the sense data of each failure and the drive timer (tray, spin-up,
// standby, reads and audio play).
#include <cstring>

#include "base/clock.h"
#include "base/errors.h"
#include "base/text.h"
#include "core/shell/zelkora.h"
#include "gdrom/drive.h"
#include "gdrom/gdrom.h"
#include "gdrom/ocd.h"

namespace GDROM {

namespace {

// Short name for the one global drive. The handlers take their input from its packet and leave
// their results in its registers, sense data and FIFO instead of returning them.
GdRomDrive& g = g_GdRomDrive;

// Sense keys.
constexpr uint8_t NOT_READY = 2, ILLEGAL_REQUEST = 5, UNIT_ATTENTION = 6;

// The drive's identity for REQ_MODE.
const uint8_t kIdentity[32] = {0x00, 0x00, 0x00, 0x00, 0x00, 0xB4, 0x19, 0x00, 0x00, 0x08, 'S', 'E', ' ',
                               ' ',  ' ',  ' ',  ' ',  ' ',  'R',  'e',  'v',  ' ',  '6',  '.',  '4', '2',
                               '9',  '9',  '0',  '3',  '1',  '6'};

// Subcode Q of GET_SCD format 0; byte 1 becomes the audio status.
const uint8_t kSubcodeTemplate[100] = {
    0x00, 0x15, 0x00, 0x64, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00,
    0x00, 0x00, 0x40, 0x40, 0x40, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00,
    0x00, 0x40, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x00, 0x00};

// Big-endian 24-bit value, so it is never negative: 00 B0 5E gives 45150.
int32_t Fad(const uint8_t* p) { return int32_t(p[0]) << 16 | int32_t(p[1]) << 8 | p[2]; }
// Minutes, seconds and frames at 75 frames a second, taken as plain binary. 10:02:00 gives 45150,
// with no further offset added.
int32_t Msf(const uint8_t* p) { return p[0] * 4500 + p[1] * 75 + p[2]; }
// Keeps the low 24 bits, so -1 becomes FF FF FF.
void PutBe24(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}

void ClearSense() {
    std::memset(g.sense, 0, sizeof(g.sense));
    g.sense[0] = 0xF0;
}

// The not-ready checks of the commands that need a disc: true when the
// command has failed.
bool NotReady() {
    // FailCommand has already ended the command when this returns true, so the caller must return
    // without replying again.
    if (g.state == STATE_SPINUP) {
        FailCommand(NOT_READY, 0x04, 0x01);
        return true;
    }
    if (g.state == STATE_OPEN || g.state == STATE_NODISC) {
        FailCommand(NOT_READY, 0x3A, 0x00);
        return true;
    }
    return false;
}

// First data frame of the track at 45000 on a GD-ROM, otherwise the first frame after the usual
// 150-frame pregap.
int32_t HomePosition() { return g.discType == 5 ? 45150 : 150; }

void ReqStat() {
    uint32_t offset = g.packet[2], length = g.packet[4];
    // Offset and length are bytes from the packet widened to 32 bits, so the sum cannot wrap.
    // Offset 8 with length 4 would end at 12, past the 10 bytes of the reply, and is refused.
    if (offset + length > 10) return FailCommand(ILLEGAL_REQUEST, 0x24, 0);
    if (NotReady()) return;
    int32_t control = 0, track = 0, inData = 0, relative = 0;
    // A head position outside the tracks is no error: the track fields are reported as 0.
    if (OCD::FindTrack(g.position, &control, &track, &inData, &relative) != 0) control = track = inData = 0;
    uint8_t s[10] = {};
    int32_t code = DriveStatusCode();
    // The status code is split between two bytes: 0x25 would give 05 and 2F.
    s[0] = uint8_t(code & 0x0F);
    s[1] = uint8_t((code & 0xF0) | 0x0F);
    s[2] = uint8_t(control | 1);
    s[3] = uint8_t(track);
    s[4] = uint8_t(inData);
    PutBe24(s + 5, g.position);
    SucceedWithData(s + offset, length);
}

void GetToc() {
    if (NotReady()) return;
    uint32_t allocation = uint32_t(g.packet[3]) << 8 | g.packet[4];
    int32_t count = OCD::GetTrackCount();
    int32_t first = 1, last = count;
    // A GD-ROM has two areas with a table of contents each. Bit 0 of the packet's second byte
    // picks tracks 3 and up, otherwise tracks 1 and 2 are listed.
    if (OCD::GetDiscType() == 5) {
        if (g.packet[1] & 1) first = 3;
        else last = 2;
    }
    if (last > count) last = count;
    uint8_t* toc = g.reply;
    int32_t control, fad, sectors;
    // The table has a fixed size: 99 entries of 4 bytes fill bytes 0 to 395, and three more for
    // first track, last track and lead-out bring it to 408. A track keeps its own slot, so slots
    // of the other area are filled with FF.
    for (int32_t k = 0; k < 99; ++k) {
        uint8_t* e = toc + 4 * k;
        int32_t n = k + 1;
        if (n >= first && n <= last) {
            OCD::GetTrackInfo(n, &control, &fad, &sectors);
            e[0] = uint8_t(control | 1);
            PutBe24(e + 1, fad);
        } else {
            std::memset(e, 0xFF, 4);
        }
    }
    OCD::GetTrackInfo(first, &control, &fad, &sectors);
    toc[396] = uint8_t(control | 1);
    toc[397] = uint8_t(first);
    toc[398] = toc[399] = 0;
    OCD::GetTrackInfo(last, &control, &fad, &sectors);
    toc[400] = uint8_t(control | 1);
    toc[401] = uint8_t(last);
    toc[402] = toc[403] = 0;
    // The lead-out is the frame after the last listed track, so it differs between the two areas.
    // Its control byte is still that of the last track, from the call above.
    const OCD::DiscTrack* t = OCD::TrackAt(last - 1);
    toc[404] = uint8_t(control | 1);
    PutBe24(toc + 405, t ? t->start + t->total : 0);
    SucceedWithData(toc, allocation < 408 ? allocation : 408);
}

void ReqSes() {
    int32_t n = g.packet[2];
    // Checked before readiness, so a session number that is too high gives an illegal request even
    // while the disc spins up. Number 0 passes and asks for the session count and lead-out.
    if (n > OCD::GetSessionCount()) return FailCommand(ILLEGAL_REQUEST, 0x21, 0);
    if (NotReady()) return;
    int32_t first = 0, fad = 0;
    OCD::GetSessionInfo(n, &first, &fad);
    uint8_t r[6] = {};
    r[0] = uint8_t(DriveStatusCode() & 0x0F);
    r[2] = uint8_t(first);
    PutBe24(r + 3, fad);
    uint32_t length = g.packet[4] < 6 ? g.packet[4] : 6;
    SucceedWithData(r, length);
}

void CdPlay() {
    const uint8_t* p = g.packet;
    int32_t repeat = p[6] & 0x0F;
    // A count of 15 is handed to PLAY as -1; smaller counts go through unchanged.
    if (repeat == 0x0F) repeat = -1;
    int32_t type = p[1] & 7;
    int32_t start, end;
    switch (type) {
    case 1: start = Fad(p + 2); end = Fad(p + 8); break;
    case 2: start = Msf(p + 2); end = Msf(p + 8); break;
    case 7: start = g.playStart; end = g.playEnd; break;
    default: return FailCommand(ILLEGAL_REQUEST, 0x24, 0);
    }
    // On a GD-ROM, frames 18000 to 44999 are treated as the gap between the two areas, so play
    // asked to start at 20000 starts at 45000.
    if (OCD::GetDiscType() == 5 && start >= 18000 && start < 45000) start = 45000;
    g.playStart = start;
    g.playEnd = end;
    g.playRepeat = repeat;
    if (start >= end) return FailCommand(ILLEGAL_REQUEST, 0x24, 0);
    int32_t r = type == 7 ? OCD::PLAY(0, 0, 0) : OCD::PLAY(start, end, repeat);
    if (r < 0) Fatal(r, "CD_PLAY");
    // No track at the start frame is a mistake of the program and becomes sense data. Negative
    // results go to Fatal instead.
    if (r == 1) return FailCommand(ILLEGAL_REQUEST, 0x21, 0);
    // UpdateDriveState follows the play position only while this is 0x11, so it has to be set
    // along with the state.
    g.audioStatus = 0x11;
    SetState(STATE_PLAYING);
    SucceedWithoutData();
}

void CdSeek() {
    const uint8_t* p = g.packet;
    switch (p[1] & 7) {
    case 1: g.position = Fad(p + 2); SetState(STATE_PAUSED); break;
    case 2: g.position = Msf(p + 2); SetState(STATE_PAUSED); break;
    case 3:
        OCD::StopAudio();
        g.position = 150;
        g.audioStatus = 0x13;
        SetState(STATE_STANDBY);
        break;
    case 4:
        // Paused before the position is read, so that the position kept is the one where play
        // halted.
        OCD::PauseAudio();
        g.position = OCD::GetPlayPosition();
        g.audioStatus = 0x12;
        SetState(STATE_PAUSED);
        break;
    default: Fatal(ERR_INTERNAL, "CD_SEEK");
    }
    SucceedWithoutData();
}

void CdRead() {
    if (NotReady()) return;
    const uint8_t* p = g.packet;
    g.dataSelect = p[1];
    // Bit 0 tells whether the start is given as minutes, seconds and frames or as a frame address.
    // The sector count below is a plain 24-bit number either way.
    g.position = (p[1] & 1) ? Msf(p + 2) : Fad(p + 2);
    g.sectorsToRead = Fad(p + 8);
    // The old failure is cleared now because the command does not finish here: CzytajPlyte(1)
    // begins the read, and UpdateDriveState calls CzytajPlyte(0) for as long as the state stays
    // STATE_READING.
    ClearSense();
    g.error = g.latchedFeatures & 1;
    g.status &= ~CHECK;
    SetState(STATE_READING);
    CzytajPlyte(1);
}

void GetScd() {
    if (NotReady()) return;
    uint32_t format = g.packet[1] & 0x0F, allocation = g.packet[4];
    uint8_t* r = g.reply;
    uint32_t length;
    if (format == 0) {
        std::memcpy(r, kSubcodeTemplate, 100);
        r[1] = uint8_t(g.audioStatus);
        length = allocation < 100 ? allocation : 100;
    } else if (format == 1) {
        int32_t control = 0, track = 0, inData = 0, relative = 0;
        if (OCD::FindTrack(g.position, &control, &track, &inData, &relative) != 0)
            control = track = inData = relative = 0;
        std::memset(r, 0, 14);
        r[1] = uint8_t(g.audioStatus);
        r[3] = 14;
        r[4] = uint8_t(control);
        r[5] = uint8_t(track);
        r[6] = uint8_t(inData);
        // In a pregap the offset is negative and goes out as 24-bit two's complement: -50 becomes
        // FF FF CE.
        PutBe24(r + 7, relative);
        PutBe24(r + 11, g.position);
        length = allocation < 14 ? allocation : 14;
    } else if (format == 2) {
        Fatal(ERR_INTERNAL, "GET_SCD: MCN");
    } else if (format == 3) {
        Fatal(ERR_INTERNAL, "GET_SCD: ISRC");
    } else {
        Fatal(ERR_INTERNAL, RefString("GET_SCD: ") + Text::FormatInt(int32_t(format)));
    }
    // These two values are reported once. The reply built above already holds the old one, and the
    // next GET_SCD gets 0x15.
    if (g.audioStatus == 0x13 || g.audioStatus == 0x14) g.audioStatus = 0x15;
    SucceedWithData(r, length);
}

}  // namespace

void Fatal(int32_t code, const RefString& function) { Zelkora::ReportFatalError(code, "GD-ROM", function); }

// Ends the command with an error. The details stay in the sense data until the next failure or
// success replaces them; the error register carries just the key in its upper half, so NOT_READY
// shows as 0x20. The interrupt comes last, when the registers are complete.
void FailCommand(uint8_t key, uint8_t asc, uint8_t ascq) {
    std::memset(g.sense, 0, sizeof(g.sense));
    g.sense[0] = 0xF0;
    g.sense[2] = key;
    g.sense[8] = asc;
    g.sense[9] = ascq;
    g.error = uint32_t(key) << 4;
    g.status = (g.status | CHECK) & ~(BSY | DRDY | DRQ);
    FinishWithInterrupt();
}

// Ends a command that has no reply data. Bit 0 of the latched features is carried into the error
// register here, as in the other successful paths.
void SucceedWithoutData() {
    g.interruptReason = IREASON_COMPLETE;
    ClearSense();
    g.error = g.latchedFeatures & 1;
    g.status = (g.status | DRDY) & ~(BSY | CHECK);
    FinishWithInterrupt();
}

// The reply is placed in the FIFO before SetupTransfer starts handing it over. A length of 0 is
// allowed and writes nothing.
void SucceedWithData(const uint8_t* data, uint32_t length) {
    if (length) g.fifo.Write(data, length);
    ClearSense();
    g.error = g.latchedFeatures & 1;
    g.status &= ~CHECK;
    SetupTransfer();
}

void RunPacket() {
    // Cleared before the switch, so that this reset cannot wipe out a request made by Dispatch
    // below.
    g.pending = PENDING_NONE;
    uint8_t op = g.packet[0];
    switch (op) {
    case 0x00:  // TEST_UNIT
        if (g.state == STATE_SPINUP) FailCommand(NOT_READY, 0x04, 0x01);
        else SucceedWithoutData();
        break;
    case 0x10: ReqStat(); break;
    case 0x11: {  // REQ_MODE
        uint32_t offset = g.packet[2], length = g.packet[4];
        // The identity block is fixed and has 32 bytes; the part asked for must lie within it.
        // Offset 18 with length 14 just fits.
        if (offset + length > 32) FailCommand(ILLEGAL_REQUEST, 0x24, 0);
        else SucceedWithData(kIdentity + offset, length);
        break;
    }
    case 0x12: SucceedWithoutData(); break;  // SET_MODE
    case 0x13: {                             // REQ_ERROR
        // Reading the sense also clears it, because SucceedWithData calls ClearSense. A second
        // REQ_ERROR straight after returns F0 and zeros.
        uint8_t sense[10];
        std::memcpy(sense, g.sense, sizeof(sense));
        SucceedWithData(sense, sizeof(sense));
        break;
    }
    case 0x14: GetToc(); break;
    case 0x15: ReqSes(); break;
    case 0x20:  // CD_PLAY
    case 0x21:  // CD_SEEK
    case 0x30:  // CD_READ
    case 0x40:  // GET_SCD
        // The opcode travels inside the pending code, and RunDeferredPacket later switches on the
        // same opcode.
        Dispatch(PENDING_PACKET + op);
        break;
    default:
        Zelkora::LogMessage("GD-ROM", RefString("Nieznana komenda 0x") + Text::FormatHex(op, 2, '0'), 0);
        FailCommand(ILLEGAL_REQUEST, 0x20, 0);
        break;
    }
}

void RunDeferredPacket(int32_t op) {
    switch (op) {
    case 0x20: CdPlay(); break;
    case 0x21: CdSeek(); break;
    case 0x30: CdRead(); break;
    case 0x40: GetScd(); break;
    default: break;
    }
}

void UpdateDriveState() {
    int32_t t = PerfClock::nowMs - g.stateSince;
    switch (g.state) {
    case STATE_OPEN:
        // Half a second after opening, the disc change is reported as a unit attention. With a
        // disc the drive then spins up for another 500 ms before it is ready.
        if (t >= 500) {
            // The tray has closed.
            FailCommand(UNIT_ATTENTION, 0x28, 0);
            SetState(OCD::GetDiscType() == 0 ? STATE_NODISC : STATE_SPINUP);
        }
        break;
    case STATE_SPINUP:
        if (t >= 500) {
            // The disc type must be refreshed before HomePosition is called, since that reads it
            // from the drive.
            g.discType = OCD::GetDiscType();
            g.position = HomePosition();
            SetState(g.discType == 0 ? STATE_NODISC : STATE_PAUSED);
        }
        break;
    case STATE_PAUSED:
        // A drive left paused for 90 seconds goes to standby.
        if (t >= 90000) SetState(STATE_STANDBY);
        break;
    case STATE_READING: CzytajPlyte(0); break;
    case STATE_PLAYING:
        if (g.audioStatus == 0x11) {
            // While audio plays, the drive position follows it. Once play has ended, the status
            // becomes 0x13, which GET_SCD reports once, and the head returns to its home position.
            if (OCD::IsPlaying()) {
                g.position = OCD::GetPlayPosition();
            } else {
                g.audioStatus = 0x13;
                g.position = HomePosition();
                SetState(STATE_STANDBY);
            }
        }
        break;
    default: break;
    }
}

}  // namespace GDROM
