// The page a route shows.
export { PageView } from './PageView.jsx';
