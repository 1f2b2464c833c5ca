#pragma once

class CTessalyDoc;
class UserPrompts;

// At start, once no other copy of the program runs: when the recovery file
// of a copy that ended without saving its map exists, asks once whether to
// restore that map (its time and size in the question) or discard it. An
// intact file is restored into doc or removed as answered; a damaged one is
// reported and renamed aside, never opened. What an interrupted write left
// is removed. User-interface thread.
void OfferRecovery(CTessalyDoc& doc, UserPrompts& prompts);
