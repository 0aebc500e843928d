#pragma once
// Every header of the application includes this first. The dialogs are built below
// the application (a library of their own): one that reached up into it would tie
// every dialog to the main window, so the build refuses it here.
#ifdef VELUNOR_DIALOGS_LAYER
#error "a dialog must not include the application's headers (message boxes: dialogs/message_box.h)"
#endif
