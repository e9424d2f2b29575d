#pragma once

// Gives the engine its views where it reaches them through a hook: the makers of each object's screen,
// editor window and other views (the ViewMakers tables), the style sheet the shared data installs as the
// default look-and-feel, and the transient window of displayMessageWindow. Without it the engine runs
// with no views: every maker returns null. The plug-in
// entry point and the stand-alone program call it before the first plug-in object starts; calling it
// again changes nothing. Message thread.
namespace ViewHooks
{
void install();
}
