// React alone: the UI stack's own floor. One element rendered through
// react-dom, then "[bench] painted" in the first frame after, like the app.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';

createRoot(document.getElementById('root')).render(createElement('p', null, 'Tessel'));
requestAnimationFrame(() => console.info('[bench] painted'));
