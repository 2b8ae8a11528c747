// What assistive technology (a screen reader, through the desktop's accessibility bus) is told
// of the layer's own controls, where Qt would tell it the wrong role from their base classes:
// a radio button that is a group of its own is not auto-exclusive and Qt calls it a check box;
// a group frame and an animation are plain widgets to Qt and reach the bus as unnamed fillers.
// Names and tooltips are set where the template builds the controls; only roles, and the
// states that go with them, are decided here.
#pragma once

// Registers the interfaces with Qt; once per process, every later call does nothing.
void InstallAccessibleControls();
