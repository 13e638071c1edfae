// Put after the npm package's command in its ES module (quorjet_node.mjs):
// the run starts as the worker thread loads the module, with the exits it
// shares with the main thread (node_exits.mjs, beside it in the package).
import { SharedExits } from './node_exits.mjs';

runQuorjet();
