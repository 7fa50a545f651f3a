import { createRoot } from 'react-dom/client';
import './styles.css';
import { App } from './App.jsx';

console.warn('%cStop !', 'color: red; font-size: 40px; font-weight: 800;');
console.warn('%cCette console est réservée aux développeurs. — Norvane Software', 'font-size: 14px;');

createRoot(document.getElementById('root')).render(<App />);
