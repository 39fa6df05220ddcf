// React alone: the UI stack's own floor. One element rendered through
// react-dom; the benchmark's marks.js says when a frame shows it.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';

createRoot(document.getElementById('root')).render(createElement('p', null, 'Tessel'));
