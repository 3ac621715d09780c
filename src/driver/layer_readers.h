// The readers through which the lower subsystems reach the ones above them:
// the platform reads image files through the file layer; the file layer
// tells the save cache of the files it changes; the shell reaches
// the interpreters (the error location, the window links), the screen state
// (the error band, the key configuration and input settings) and the text
// expansion and the variables (the download's text); the variables reach the
// map, the system values, the text codes and the compiled forms; the page
// conditions read the variable store; the pictures read the current map.
// The driver installs them once, before the live objects are built, in every
// program that holds them.
#pragma once

void Install_Layer_Readers();
