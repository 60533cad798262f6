// Every numbered error the engine reports, named once. The number is what players and authors see
// in the error dialog. A code of the error format takes its text from the game's error table (the
// file that vkc writes) unless errors.cpp has a built-in one; a code the engine added always has
// its text in errors.cpp, as a game's table need not know it. A test checks both.
// Codes are grouped by the part that reports them; keep each group in numeric order.
#pragma once

#include <cstdint>

using ErrorCode = uint32_t;

// Script engine core.
constexpr ErrorCode kErrLicenceNotice = 100000;  // not an error: "/info" shows the notice
constexpr ErrorCode kErrOutOfMemory = 100010;
constexpr ErrorCode kErrGroupNotFound = 100230;
constexpr ErrorCode kErrSpaceInPath = 100242;
constexpr ErrorCode kErrPathTooLong = 100250;
constexpr ErrorCode kErrNameOutsideGameFolder = 100252;  // a drive, a colon or a leading separator
constexpr ErrorCode kErrArgOutOfRange = 101000;
constexpr ErrorCode kErrArgBelowMinimum = 101010;
constexpr ErrorCode kErrArgColourOrNone = 101020;
constexpr ErrorCode kErrArgColour = 101030;
constexpr ErrorCode kErrTooManyElements = 101100;
constexpr ErrorCode kErrBadArraySize = 101110;
constexpr ErrorCode kErrWrongType = 101140;
constexpr ErrorCode kErrReadOnlyVariable = 101150;
constexpr ErrorCode kErrArgTooLarge = 101210;
constexpr ErrorCode kErrArgNegative = 101220;
constexpr ErrorCode kErrThreadNameIsGroup = 101293;
constexpr ErrorCode kErrCommandOutOfPlace = 101300;
constexpr ErrorCode kErrThreadNotFound = 101400;
constexpr ErrorCode kErrCannotEndSystemThread = 101420;
constexpr ErrorCode kErrEmptyText = 101450;
constexpr ErrorCode kErrNestedTooDeep = 101600;
constexpr ErrorCode kErrScriptFileNotFound = 102130;
constexpr ErrorCode kErrDamagedStateText = 102180;
constexpr ErrorCode kErrFileNotRead = 104010;
constexpr ErrorCode kErrFileOutOfMemory = 104030;
constexpr ErrorCode kErrFileMissing = 104060;
constexpr ErrorCode kErrDamagedPackEntry = 104100;
constexpr ErrorCode kErrTooManyFolders = 104110;
constexpr ErrorCode kErrFoldersTooDeep = 104111;
constexpr ErrorCode kErrPackVersion = 104120;
constexpr ErrorCode kErrTooManyPacks = 104130;
constexpr ErrorCode kErrTooManyPackEntries = 104140;
constexpr ErrorCode kErrDuplicatePackEntry = 104150;
constexpr ErrorCode kErrVariableTableVersion = 105000;
constexpr ErrorCode kErrUnpackOutOfMemory = 106010;
constexpr ErrorCode kErrSubscriptRange = 107010;
constexpr ErrorCode kErrTooManySubscripts = 107011;
constexpr ErrorCode kErrSubscriptNesting = 107012;
constexpr ErrorCode kErrNoVariable = 108010;
constexpr ErrorCode kErrNoLoopStart = 108120;
constexpr ErrorCode kErrLabelNotFound = 108180;
constexpr ErrorCode kErrScriptNotLoaded = 108190;
constexpr ErrorCode kErrBadConversion = 108200;
constexpr ErrorCode kErrNotANumber = 108210;
constexpr ErrorCode kErrNotAStringVariable = 108220;
constexpr ErrorCode kErrSubstringStart = 120010;
constexpr ErrorCode kErrSubstringLength = 120020;
constexpr ErrorCode kErrEraseStart = 120110;
constexpr ErrorCode kErrEraseLength = 120120;
constexpr ErrorCode kErrTypeMismatch = 160010;
constexpr ErrorCode kErrNotAString = 160011;
constexpr ErrorCode kErrDamagedData = 900000;
constexpr ErrorCode kErrNoPathBuffer = 900020;
constexpr ErrorCode kErrInvalidOpcode = 900030;
constexpr ErrorCode kErrDamagedCode = 900031;
constexpr ErrorCode kErrStackFull = 900032;
constexpr ErrorCode kErrStackEmpty = 900033;
constexpr ErrorCode kErrNoStringSlot = 900034;
constexpr ErrorCode kErrUnopenedSubscript = 900035;
constexpr ErrorCode kErrUnpackBufferShort = 900040;
constexpr ErrorCode kErrUnknownCommand = 900050;
constexpr ErrorCode kErrPastScriptEnd = 900051;
constexpr ErrorCode kErrBadArguments = 900052;
constexpr ErrorCode kErrVariableNumberRange = 900070;
constexpr ErrorCode kErrBadVariableDefinition = 900071;
constexpr ErrorCode kErrTitleTooLong = 901000;
constexpr ErrorCode kErrBadProjectConfig = 901020;
constexpr ErrorCode kErrScriptNumberRange = 901030;
constexpr ErrorCode kErrPackNotOpened = 901040;
constexpr ErrorCode kErrDamagedFile = 901050;           // counts, sizes or texts do not fit the file
constexpr ErrorCode kErrBadLabel = 901051;              // a label that no thread can enter
constexpr ErrorCode kErrBadInstruction = 901052;        // an instruction that does not fit its script

// Layers and image decoding.
constexpr ErrorCode kErrBmpSignature = 100070;
constexpr ErrorCode kErrBmpDataOffset = 100080;
constexpr ErrorCode kErrBmpDamaged = 100081;
constexpr ErrorCode kErrBmpCompressed = 100090;
constexpr ErrorCode kErrImageTooLarge = 100091;
constexpr ErrorCode kErrBmpTopDown = 100092;
constexpr ErrorCode kErrImageSizeInvalid = 100093;
constexpr ErrorCode kErrBmpBitCount = 100094;
constexpr ErrorCode kErrPngInit = 100200;
constexpr ErrorCode kErrPngDamaged = 100201;
constexpr ErrorCode kErrJpegDecode = 100210;
constexpr ErrorCode kErrGifDecode = 100215;
constexpr ErrorCode kErrPsdImage = 100220;
constexpr ErrorCode kErrLayerNoPriority = 100240;
constexpr ErrorCode kErrLayerSizeIncomplete = 100243;
constexpr ErrorCode kErrLayerSizeWithoutImage = 100244;
constexpr ErrorCode kErrLayerMissing = 101230;
constexpr ErrorCode kErrSharedLayerMissing = 101250;
constexpr ErrorCode kErrGroupWithImage = 101280;
constexpr ErrorCode kErrAreaWithSwap = 101281;
constexpr ErrorCode kErrAreaWithRotate = 101282;
constexpr ErrorCode kErrAreaWithMosaic = 101283;
constexpr ErrorCode kErrAreaWithScatter = 101284;
constexpr ErrorCode kErrExtraLayerIsGroup = 101291;
constexpr ErrorCode kErrLayerInfoNeedsPoint = 101295;
constexpr ErrorCode kErrCopyNeedsSecondLayer = 101296;
constexpr ErrorCode kErrSwapNeedsSecondLayer = 101297;
constexpr ErrorCode kErrDrawNeedsSecondLayer = 101298;

// Composition, engine windows, input and presentation.
constexpr ErrorCode kErrRuleMaskSize = 100310;
constexpr ErrorCode kErrNotForMainWindow = 101310;
constexpr ErrorCode kErrWindowWithoutTitle = 101320;
constexpr ErrorCode kErrHideMainWindow = 101330;
constexpr ErrorCode kErrFullScreenRefused = 105210;  // the system refused the full-screen mode

// Menus, boxes, the cursor and the tray icon.
constexpr ErrorCode kErrMenuWithoutText = 100260;

// Fonts and message text.
constexpr ErrorCode kErrFontNumberTooLarge = 101240;
constexpr ErrorCode kErrTextTooLong = 102000;
constexpr ErrorCode kErrTextValueTooLong = 102030;
constexpr ErrorCode kErrFontNotCreated = 102040;
constexpr ErrorCode kErrBadTextOp = 900010;

// Sound.
constexpr ErrorCode kErrUnsupportedFileType = 100030;
constexpr ErrorCode kErrSoundFileOnGroup = 101292;
constexpr ErrorCode kErrSoundCooperativeLevel = 110010;
constexpr ErrorCode kErrSoundRequestsFull = 110200;

// Save data and file commands.
constexpr ErrorCode kErrSaveNotOpened = 102100;
constexpr ErrorCode kErrSaveSlotEmpty = 102110;
constexpr ErrorCode kErrSaveTypeDiffers = 102120;
constexpr ErrorCode kErrSaveNotWritten = 102140;
constexpr ErrorCode kErrSaveNameHasFolder = 102150;
constexpr ErrorCode kErrSaveNameTooLong = 102160;
constexpr ErrorCode kErrSaveSlotStaged = 102170;
constexpr ErrorCode kErrSaveBadMagic = 108030;
constexpr ErrorCode kErrSaveBadVersion = 108040;
constexpr ErrorCode kErrSaveImageIntoVariable = 108050;
constexpr ErrorCode kErrSaveDamaged = 108060;
constexpr ErrorCode kErrSaveTooLarge = 108070;
constexpr ErrorCode kErrSaveDimCountDiffers = 108080;
constexpr ErrorCode kErrSaveDimDiffers = 108090;
constexpr ErrorCode kErrSaveVariableIntoLayer = 108100;
constexpr ErrorCode kErrSaveBadPicture = 108110;

// Movies and Flash movies.
constexpr ErrorCode kErrNoMovieFile = 101510;
constexpr ErrorCode kErrMovieNotPlayed = 101520;  // the file and the player's result code

// GIF images and frame archives.

// Clipboard, CSV, registry and the screen saver.
