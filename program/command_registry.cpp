// Which handler serves each command slot: the engine's own assignment, one row per slot in slot
// order. The command-definition file only names the commands and their arguments; slots not
// listed keep CmdUnknown. A new command gets its row here and its handler in command_handlers.h.
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/vm.h"
#include "program/command_handlers.h"

namespace {

// Pairs one slot index with its handler. Because slot is a uint8_t, a row can address only the
// first 256 entries of the table.
struct HandlerRow {
    uint8_t slot;
    CommandHandler handler;
};

// Row order matters only when a slot appears twice: the later row then wins, since install writes
// the rows in sequence. The kCmdNop rows map their slots to ReturnZero, so those commands get a
// handler of their own instead of CmdUnknown. Several kCmdArgsonly rows each get a dedicated
// CmdArgsOnly handler rather than sharing one.
constexpr HandlerRow kHandlerRows[] = {
    {kCmdCheckargs, CmdArgsOnly0},
    {kCmdLayer, CmdLayer},
    {kCmdLayerop, CmdLayerImageOp},
    {kCmdDeletelayer, CmdDeleteLayer},
    {kCmdLayerinfo, CmdGetLayerInfo},
    {kCmdSetclipboard, CmdSetClipboardText},
    {kCmdGetclipboard, CmdGetClipboardText},
    {kCmdLoadcsv, CmdLoadCsv},
    {kCmdCountcsv, CmdCountCsvCells},
    {kCmdNop, ReturnZero},
    {kCmdMessagebox, CmdMessageBox},
    {kCmdElse, CmdBlockElse},
    {kCmdEndprogram, CmdEndProgram},
    {kCmdOptions, CmdSetOptionBytes},
    {kCmdArgsonly14, CmdArgsOnly14},
    {kCmdFileop, CmdFileOperation},
    {kCmdQueryfile, CmdQueryFile},
    {kCmdFlashopen, CmdFlashOpen},
    {kCmdFlashclose, CmdFlashClose},
    {kCmdFlashstatus, CmdFlashStatus},
    {kCmdDimreal, CmdDeclareFloatVariable},
    {kCmdSetfont, CmdSetFontParameters},
    {kCmdQueryfont, CmdQueryFontParameters},
    {kCmdFramerate, CmdSetFrameRate},
    {kCmdGoto, CmdGotoLabel},
    {kCmdCall, CmdCallLabel},
    {kCmdIf, CmdBlockEnter},
    {kCmdEndbranch, CmdBlockExit},
    {kCmdExitblock, CmdBlockExitN},
    {kCmdRedoblock, CmdBlockRepeatN},
    {kCmdEndblock, CmdBlockClose},
    {kCmdInputswitches, CmdSetInputSwitches},
    {kCmdDimint, CmdDeclareIntVariable},
    {kCmdNop37, ReturnZero},
    {kCmdLabelexists, CmdLabelExists},
    {kCmdAssign, CmdAssign},
    {kCmdLoadsave, CmdLoadSaveData},
    {kCmdLoop, CmdLoopStart},
    {kCmdBreak, CmdLoopBreak},
    {kCmdContinue, CmdLoopContinue},
    {kCmdLoopend, CmdLoopEnd},
    {kCmdMath, CmdMathFunction},
    {kCmdProjection, CmdComputeProjection},
    {kCmdDefinemenu, CmdDefineMenuItem},
    {kCmdPopupmenu, CmdShowPopupMenu},
    {kCmdDeletemenu, CmdDeleteMenuItem},
    {kCmdQuerymenu, CmdQueryMenuItem},
    {kCmdArgsonly52, CmdArgsOnly52},
    {kCmdArgsonly53, CmdArgsOnly53},
    {kCmdArgsonly54, CmdArgsOnly54},
    {kCmdCursor, CmdMouseCursor},
    {kCmdPlaymovie, CmdPlayMovie},
    {kCmdStopmovie, CmdStopMovie},
    {kCmdMoviestatus, CmdMovieStatus},
    {kCmdArgsonly59, CmdArgsOnly59},
    {kCmdNop60, ReturnZero},
    {kCmdReadregistry, CmdReadRegistry},
    {kCmdReturn, CmdReturn},
    {kCmdNop63, ReturnZero},
    {kCmdEndtext, CmdEndTextBlock},
    {kCmdNop65, ReturnZero},
    {kCmdNop66, ReturnZero},
    {kCmdNop67, ReturnZero},
    {kCmdWritesave, CmdWriteSaveData},
    {kCmdDiscardsave, CmdDiscardStagedSaveData},
    {kCmdArgsonly71, CmdArgsOnly71},
    {kCmdSound, CmdSoundChannel},
    {kCmdDeletesound, CmdDeleteSound},
    {kCmdSoundstatus, CmdSoundStatus},
    {kCmdDimstr, CmdDeclareStringVariable},
    {kCmdPauseoptions, CmdSetPauseOptions},
    {kCmdThread, CmdStartThread},
    {kCmdEndthread, CmdEndThread},
    {kCmdQuerythread, CmdQueryThread},
    {kCmdTextctl, CmdTextControl},
    {kCmdTextinfo, CmdGetTextInfo},
    {kCmdTrayicon, CmdTrayIcon},
    {kCmdArgsonly83, CmdArgsOnly83},
    {kCmdVarutil, CmdVariableUtility},
    {kCmdVarinfo, CmdGetVariableInfo},
    {kCmdTextvalue, CmdTextValue},
    {kCmdWait, CmdWait},
    {kCmdWindow, CmdWindow},
    {kCmdHidewindow, CmdHideWindow},
    {kCmdWindowinfo, CmdGetWindowInfo},
    {kCmdText, CmdText},
    {kCmdFramearchive, CmdFrameArchive},
    {kCmdFreeframearchive, CmdFreeFrameArchive},
    {kCmdFramearchiveinfo, CmdGetFrameArchiveInfo},
};

}  // namespace

// Fills every table entry with CmdUnknown first, then writes each row's handler into its slot. The
// reset comes first so that slots without a row, including any handler left by an earlier install,
// end as CmdUnknown. Calling it again yields the same table.
void InstallCommandHandlers() {
    for (CommandHandler& h : CommandHandlerTable) h = CmdUnknown;
    // r.slot indexes the table without a bound check, so every slot constant in kHandlerRows must
    // be smaller than the table's size.
    for (const HandlerRow& r : kHandlerRows) CommandHandlerTable[r.slot] = r.handler;
}
