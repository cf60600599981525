// The web view of Zanto's windows.  Every view is a module of its own that
// registers its message handlers with core.js; this file only gathers them
// and connects.  A new view (the Data Editor, say) adds its module here.
import { connect } from './core.js';
import './desk.js';
import './menus.js';
import './textpane.js';
import './cmdline.js';
import './controls.js';
import './boxes.js';
import './clipboard.js';
import './graph.js';
import './dedit.js';
import './doedit.js';

connect();
